// Listing and removing the files of a directory.
#pragma once

#include <string>
#include <vector>

// The names of the entries of `directory` that are not directories, in the
// order the system lists them.  Empty when the directory cannot be read.
std::vector<std::string> directory_files(const char *directory);

// Removes the file `path`; 0, or the errno of the failure.
int remove_file(const std::string &path);
