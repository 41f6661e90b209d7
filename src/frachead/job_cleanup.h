// The working directory at the start of a run: taken for this run alone,
// cleared of the job files and the temporary files an earlier run left, and
// the pages of another poster named.
//
// Only names that the job manager gives its files are removed (see
// `is_job_file_name` in gestfich.h): IMAGE.ddd and HEADER.ddd with a
// three-digit extension, in any letter case.  Every other file, a user's
// image.jpg or Header.txt included, stays; so do directories.
#pragma once

// Locks `directory` for the rest of the run (platform/directory_lock.h), so
// that two runs never write the same files.  When another run holds it, or
// it cannot be locked, the run ends at once with status 6 (kExitBusy) and
// one line.
void take_working_directory(const char *directory = ".");

// Removes every job file in `directory`, so that every tile starts as a new
// job.  A job file that cannot be removed, or a directory that cannot be
// read, ends the run with status 3 and one line naming it and the reason:
// an old job is never continued in place of a new one.  The names are gone
// on return; what the files held is freed on the remover's thread
// (platform/late_removal.h).
void remove_job_files(const char *directory = ".");

// Removes the temporary files that an earlier run left in `directory` when
// it was killed before it could (SIGKILL, a power cut): the pages', the job
// headers', the job description's and the printed poster's, known by the
// mark of the program's temporary names (platform/temporary_files.h), so
// that no user's file is taken for one.  Called under the directory's lock,
// no temporary of a run at work is among them.  One console line names them,
// "Fichiers temporaires d'un calcul interrompu supprimés : .poster.pdf.frachead-tmp-k3x9q1, ...";
// nothing is printed when there are none.  One that cannot be removed ends
// the run as an old job file does (status 3).
//
// First, a printed poster whose files were being replaced all together when
// the run was killed (platform/output_set.h) is put back as it was before:
// one line names the earlier files put back, another the new files that
// had nothing before them and are removed; the kept copies left after a
// replacement that had gone through are among the temporaries above.
void remove_leftover_temporaries(const char *directory = ".");

// Tile bitmaps in `directory` beyond the `pages` this poster writes
// (img<ddd>.bmp with ddd >= pages) belong to a poster of another size: they
// stay, and one console line names them, for example "img004.bmp à
// img008.bmp : pages d'un autre poster, laissées telles quelles".  Nothing is
// printed when there are none.
void report_other_pages(int pages, const char *directory = ".");
