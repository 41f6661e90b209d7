// A shared object of the program's own, loaded while it runs: code that
// brings libraries a run does not always need (and their start-up time) is
// kept out of the program's start.
#pragma once

#include <string>

// Loads the shared object at `path` (an absolute path: no search of the
// library path) with every symbol bound now, and returns its symbol `name`;
// null with `error` the system's reason when either cannot be had, and
// `no_memory` true when that reason is a shortage of memory or address
// space (the loader's own texts for a failed mapping or allocation: it sets
// no errno).  The object stays loaded until the process ends.
void *load_library_symbol(const std::string &path, const char *name, std::string &error, bool &no_memory);
