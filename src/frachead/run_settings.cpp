#include "frachead/run_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver/newton_lanes.h"
#include "platform/cpus.h"

namespace {

constexpr long kMaxThreads = 1024;

}  // namespace

LineKernel exact_kernel() { return line_bits_interleaved; }

WalkOptions run_settings_from_environment() {
    WalkOptions s;
    s.threads = available_cpus();
    if (const char *value = std::getenv("FRACHEAD_THREADS"); value && *value) {
        char *end = nullptr;
        errno = 0;
        const long n = std::strtol(value, &end, 10);
        if (errno == 0 && *end == '\0' && n >= 1 && n <= kMaxThreads)
            s.threads = static_cast<int>(n);
        else
            std::fprintf(stderr, "FRACHEAD_THREADS=%s ignoré : un nombre de 1 à %ld est attendu ; %d threads.\n",
                         value, kMaxThreads, s.threads);
    }
    if (const char *value = std::getenv("FRACHEAD_KERNEL"); value && *value) {
        if (std::strcmp(value, "exact") == 0)
            s.kernel = exact_kernel();
        else if (std::strcmp(value, "fast") != 0)
            std::fprintf(stderr, "FRACHEAD_KERNEL=%s ignoré : \"exact\" ou \"fast\" est attendu.\n", value);
    }
    return s;
}
