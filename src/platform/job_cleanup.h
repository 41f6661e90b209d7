// Removing the job files that an earlier run left in the current directory.
//
// Only names that a poster run creates are removed: IMAGE.ddd and HEADER.ddd
// with a three-digit extension, in any letter case.  Every other file, a
// user's image.jpg or Header.txt included, stays.  Failures are ignored: a
// file that cannot be removed is continued as a job later on.
#pragma once

// True for IMAGE.ddd and HEADER.ddd, letters in any case.
bool is_job_file_name(const char *name);

// Removes every job file in `directory`.
void remove_job_files(const char *directory = ".");
