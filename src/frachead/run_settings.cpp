#include "frachead/run_settings.h"

#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef FRACHEAD_HAVE_LANES
#include "frachead/newton_lanes.h"
#endif
#ifdef FRACHEAD_HAVE_GUARDED
#include "frachead/guarded_kernel.h"
#endif

namespace {

constexpr long kMaxThreads = 1024;

}  // namespace

int available_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

LineKernel exact_kernel() {
#ifdef FRACHEAD_HAVE_LANES
    return line_bits_interleaved;
#else
    return line_bits_reference;
#endif
}

RunSettings run_settings_from_environment() {
    RunSettings s;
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
    s.kernel = exact_kernel();
    s.kernel_name = "exact";
#ifdef FRACHEAD_HAVE_GUARDED
    s.kernel = line_bits_guarded;
    s.kernel_name = "fast";
#endif
    if (const char *value = std::getenv("FRACHEAD_KERNEL"); value && *value) {
        if (std::strcmp(value, "exact") == 0) {
            s.kernel = exact_kernel();
            s.kernel_name = "exact";
        } else if (std::strcmp(value, "fast") != 0) {
            std::fprintf(stderr, "FRACHEAD_KERNEL=%s ignoré : \"exact\" ou \"fast\" est attendu.\n", value);
        }
    }
    return s;
}
