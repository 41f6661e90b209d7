// Listing and removing the files of a directory.
#pragma once

#include <string>
#include <vector>

// The names of the entries of `directory` that are not directories, in the
// order the system lists them.  When the directory cannot be read the list
// is empty, or holds what was read before the failure, and `*error` (when
// given) gets the errno; otherwise it gets 0.
std::vector<std::string> directory_files(const char *directory, int *error = nullptr);

// Removes the file `path`; 0, or the errno of the failure.
int remove_file(const std::string &path);
