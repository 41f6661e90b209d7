/*
 * Settles the thread count and kernel of a walk: option first, then environment variable, then
 * default. The two parsers write their result only on success, which lets run_settings call them
 * directly on the defaults it has already placed in the returned options.
 */
#include "frachead/run_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frachead/whole_number.h"
#include "platform/cpus.h"
#include "solver/guarded_kernel.h"
#include "solver/newton_lanes.h"

LineKernel exact_kernel() { return line_bits_interleaved; }

bool threads_from_text(const char *text, int &threads) {
    long n = 0;
    if (!parse_whole_number(text, 1, kMaxThreads, n)) return false;
    threads = static_cast<int>(n);
    return true;
}

bool kernel_from_name(const char *name, LineKernel &kernel) {
    if (std::strcmp(name, "exact") == 0) {
        kernel = exact_kernel();
        return true;
    }
    if (std::strcmp(name, "fast") == 0) {
        kernel = line_bits_guarded;
        return true;
    }
    return false;
}

WalkOptions run_settings(const GivenSettings &given, SettingsFor mode) {
    WalkOptions s;
    // Set before the variable is read, because a refused FRACHEAD_THREADS keeps this count and its
    // message prints it.
    s.threads = available_cpus();
    if (given.threads > 0) {
        s.threads = given.threads;
    } else if (const char *value = std::getenv("FRACHEAD_THREADS"); value && *value) {
        if (!threads_from_text(value, s.threads))
            std::fprintf(stderr, "FRACHEAD_THREADS=%s ignoré : un nombre de 1 à %ld est attendu ; %d threads.\n",
                         value, kMaxThreads, s.threads);
    }
    // Here even a valid kernel name is reported, and s.kernel keeps the WalkOptions default. An
    // empty variable counts as unset, as it does for the threads.
    if (mode == SettingsFor::from_tiles) {
        if (const char *value = std::getenv("FRACHEAD_KERNEL"); value && *value)
            std::fprintf(stderr, "FRACHEAD_KERNEL=%s ignoré : --from-tiles ne calcule rien.\n", value);
    } else if (given.kernel) {
        s.kernel = given.kernel;
    } else if (const char *value = std::getenv("FRACHEAD_KERNEL"); value && *value) {
        if (!kernel_from_name(value, s.kernel))
            std::fprintf(stderr, "FRACHEAD_KERNEL=%s ignoré : \"exact\" ou \"fast\" est attendu.\n", value);
    }
    return s;
}
