// Opening the files that the program reads and the job data file it
// appends to, so that nothing blocks and nothing is written through a link.
//
// Every open here is non-blocking until the file is known to be a regular
// one: a FIFO or a device under the name is refused at once instead of
// stalling the run (or, for /dev/zero, feeding it endless zeros).
#pragma once

#include <cstdio>

// Reasons for refusing a file, beside the system's errno values (they lie
// beyond them), for `file_error_text`.
enum FileRefusal : int {
    kFileIsFifo = 100000,  // a named pipe
    kFileIsDevice,         // a character or block device
    kFileIsSocket,
    kFileIsOther,          // any other kind that is not a regular file
    kFileIsDirectory,      // a directory where a file to read is wanted
    kFileIsSymlink,        // a symbolic link where the file itself is wanted
    kFileHasOtherLinks,    // a regular file with more than one name (a hard link)
};

// The reason for `error`, an errno value or a FileRefusal, as a message
// text: the program's own refusals in French, the system's reasons as the C
// library gives them.
const char *file_error_text(int error);

// Opens the existing regular file `name` for reading ("rb"), following a
// symbolic link: null, with errno set, when it cannot be opened or is no
// regular file (a FileRefusal).
std::FILE *open_regular_for_reading(const char *name);

// The same, with the file's size in bytes as the open descriptor gives it:
// a file swapped under the name after it was looked at is either the one
// opened, with its own size, or refused; it never blocks.
std::FILE *open_regular_with_size(const char *name, unsigned long long &size);

// Opens the existing file `name` for appending, never creating it and never
// through a link: it must be a regular file of one name, not a symbolic
// link (a FileRefusal otherwise).  Null, with errno set, on failure.
std::FILE *open_for_appending(const char *name);

// Creates `name` afresh and empty for writing: whatever stands under the
// name (a file, a symbolic or a hard link) is removed first, never written
// through, and the new file is made with O_CREAT | O_EXCL | O_NOFOLLOW.
// Null, with errno set, on failure (EISDIR for a directory under the name).
std::FILE *create_afresh(const char *name);
