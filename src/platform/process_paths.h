// Where the process works and where its program lies.
#pragma once

#include <string>
#include <vector>

// Makes `directory` the working directory; 0, or the errno of the failure.
int change_directory(const char *directory);

// The directory that holds the running program (resolved, without a
// trailing slash); empty when the system cannot tell.
std::string executable_directory();

// Where an installed file `name` of the running program is looked for: in
// `from_bin` (a path of "../" steps and names, relative to bin/) beside the
// directory that holds the program, which finds the install tree it belongs
// to wherever that was installed or moved; then in `built_for`, the same
// directory under the prefix of the build, for a program copied somewhere
// alone.  Each path once.
std::vector<std::string> installed_paths(const std::string &from_bin, const std::string &built_for,
                                         const std::string &name);

// True when `path` names something (a file, a directory, even a dangling
// symbolic link): what the name leads to is not asked.
bool name_exists(const char *path);

// True when `path` leads to a regular file.
bool regular_file_exists(const char *path);
