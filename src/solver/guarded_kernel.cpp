// The paths of the guarded kernel: the line driver (guarded_line.h) built
// for each instruction set, each entry flattening it with its lanes under
// its own target attribute, and the choice of the widest path that the
// processor runs (platform/cpu_features.h asks it).
#include "solver/guarded_kernel.h"

#include "platform/cpu_features.h"
#include "solver/guarded_line.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

// The template arguments after the lanes are the vectors of a fast block
// and of a careful block.
__attribute__((target("avx512f"), flatten)) void line_bits_guarded_avx512(const float *xs, float y, int count,
                                                                          uint8_t *bits, KernelStats *stats) {
    guarded_line<Avx512Lanes, 2, 2>(xs, y, count, bits, stats);
}

__attribute__((target("avx2,fma"), flatten)) void line_bits_guarded_avx2(const float *xs, float y, int count,
                                                                         uint8_t *bits, KernelStats *stats) {
    guarded_line<Avx2Lanes, 2, 3>(xs, y, count, bits, stats);
}

__attribute__((target("avx2,fma"), flatten)) void line_bits_guarded_avx2_pairs(const float *xs, float y, int count,
                                                                               uint8_t *bits, KernelStats *stats) {
    guarded_line<Avx2PairLanes, 2, 2>(xs, y, count, bits, stats);
}

__attribute__((flatten)) void line_bits_guarded_portable(const float *xs, float y, int count, uint8_t *bits,
                                                         KernelStats *stats) {
    guarded_line<Sse2Lanes, 3, 3>(xs, y, count, bits, stats);
}

bool guarded_have_avx2() { return cpu_has(CpuFeature::kAvx2Fma); }

bool guarded_have_avx512() { return cpu_has(CpuFeature::kAvx512f); }

const char *guarded_kernel_path() {
    return guarded_have_avx512() ? "avx512" : guarded_have_avx2() ? "avx2" : "sse2";
}

void line_bits_guarded(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    static const LineKernel kernel = guarded_have_avx512() ? line_bits_guarded_avx512
                                     : guarded_have_avx2() ? line_bits_guarded_avx2
                                                           : line_bits_guarded_portable;
    kernel(xs, y, count, bits, stats);
}
