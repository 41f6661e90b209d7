// Where the process works and where its program lies.
#pragma once

#include <string>

// Makes `directory` the working directory; 0, or the errno of the failure.
int change_directory(const char *directory);

// The directory that holds the running program (resolved, without a
// trailing slash); empty when the system cannot tell.
std::string executable_directory();

// `relative` (a path of "../" steps and names, as the build computes one
// install directory from another) taken from the directory `base`, which
// comes resolved from the system, without symbolic links, so that a "../"
// may simply drop its last name.
std::string path_from(std::string base, const std::string &relative);

// True when `path` names something (a file, a directory, even a dangling
// symbolic link): what the name leads to is not asked.
bool name_exists(const char *path);

// True when `path` leads to a regular file.
bool regular_file_exists(const char *path);
