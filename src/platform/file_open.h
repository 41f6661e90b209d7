// Opening files that must already exist.
#pragma once

#include <cstdio>

// Opens the existing file `name` for appending, never creating it: null,
// with errno set, when it is not there or cannot be opened.
std::FILE *open_for_appending(const char *name);
