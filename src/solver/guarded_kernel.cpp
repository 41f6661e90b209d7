// The paths of the guarded kernel: the line driver (guarded_line.h) built
// for each instruction set, each entry flattening it with its lanes under
// its own target attribute, and the table that lists them.  The table is
// the one list of paths: the dispatch, `--version`, the verifier, the tests
// and the benchmarks read it.  A new path is one lane type
// (vector_lanes.h), one entry and one row here; its row names the feature
// the processor needs for it (platform/cpu_features.h).
#include "solver/guarded_kernel.h"

#include <cstring>

#include "solver/guarded_line.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

// The entries, named only in the table below.  They have external linkage
// all the same: as local functions GCC would compile them differently from
// the code the paths were measured with.  The template arguments after the
// lanes are the vectors of a fast block and of a careful block.
__attribute__((target("avx512f"), flatten)) void line_bits_guarded_avx512(const float *xs, float y, int count,
                                                                          uint8_t *bits, KernelStats *stats) {
    guarded_line<Avx512Lanes, 2, 2>(xs, y, count, bits, stats);
}

__attribute__((target("avx2,fma"), flatten)) void line_bits_guarded_avx2(const float *xs, float y, int count,
                                                                         uint8_t *bits, KernelStats *stats) {
    guarded_line<Avx2Lanes, 2, 3>(xs, y, count, bits, stats);
}

// The AVX-512 path's lane logic (eight lanes a vector) on pairs of AVX2
// vectors, so that it can be tested where AVX-512 is missing.
__attribute__((target("avx2,fma"), flatten)) void line_bits_guarded_avx2_pairs(const float *xs, float y, int count,
                                                                               uint8_t *bits, KernelStats *stats) {
    guarded_line<Avx2PairLanes, 2, 2>(xs, y, count, bits, stats);
}

__attribute__((flatten)) void line_bits_guarded_sse2(const float *xs, float y, int count, uint8_t *bits,
                                                     KernelStats *stats) {
    guarded_line<Sse2Lanes, 3, 3>(xs, y, count, bits, stats);
}

namespace {

// Widest first: the program takes the first row that it may take and that
// the processor runs.
const GuardedPath kPaths[] = {
    {"avx512", line_bits_guarded_avx512, CpuFeature::kAvx512f, Avx512Lanes::W, Avx512Lanes::kFused, true},
    {"avx2", line_bits_guarded_avx2, CpuFeature::kAvx2Fma, Avx2Lanes::W, Avx2Lanes::kFused, true},
    {"avx2-pairs", line_bits_guarded_avx2_pairs, CpuFeature::kAvx2Fma, Avx2PairLanes::W, Avx2PairLanes::kFused, false},
    {"sse2", line_bits_guarded_sse2, CpuFeature::kSse2, Sse2Lanes::W, Sse2Lanes::kFused, true},
};

}  // namespace

GuardedPaths guarded_paths() { return {kPaths, kPaths + sizeof kPaths / sizeof kPaths[0]}; }

const GuardedPath &guarded_path() {
    static const GuardedPath &chosen = []() -> const GuardedPath & {
        for (const GuardedPath &path : guarded_paths())
            if (path.dispatched && path.runs()) return path;
        return kPaths[sizeof kPaths / sizeof kPaths[0] - 1];  // SSE2, which every x86-64 processor has
    }();
    return chosen;
}

const GuardedPath *find_guarded_path(const char *name) {
    for (const GuardedPath &path : guarded_paths())
        if (std::strcmp(path.name, name) == 0) return &path;
    return nullptr;
}

void line_bits_guarded(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    static const LineKernel kernel = guarded_path().entry;
    kernel(xs, y, count, bits, stats);
}
