// The clean-up at the start of a run: the job files that an earlier run left
// in the working directory go, so that every tile starts as a new job.
//
// Only names that the job manager gives its files are removed (see
// `is_job_file_name` in gestfich.h): IMAGE.ddd and HEADER.ddd with a
// three-digit extension, in any letter case.  Every other file, a user's
// image.jpg or Header.txt included, stays; so do directories.
#pragma once

// Removes every job file in `directory`.  Failures are ignored.
void remove_job_files(const char *directory = ".");
