// A scratch file that no way out of the program leaves behind: it has no
// name in the directory while it is used.
#pragma once

#include <cstdio>
#include <string>

// A new, empty file in `directory` ("" for the current one), open for
// reading and writing ("w+b").  Where the file system makes files without a
// name (O_TMPFILE) it never has one; elsewhere it is created under a marked
// temporary name for `base` (temporary_files.h), registered until it is
// unlinked, which happens before it is returned.  Null, with errno set, when
// it cannot be made.
std::FILE *open_scratch_file(const std::string &directory, const std::string &base);
