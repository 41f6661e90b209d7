#include "anchor_kernel.h"

#include "solver/double_step.h"
#include "solver/guarded_kernel.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

namespace {

// Up to V x W consecutive start points, stepped together until every one
// has reached a root or escaped.
template <class L, int V>
inline void plain_block(const float *xs, double y0, int count, uint8_t *bits) {
    typedef typename L::D D;
    typedef typename L::M M;
    D x[V], y[V], xx[V], yy[V], res[V];
    M real[V];
    start_block<L, V>(xs, y0, count, x, y, xx, yy, real);
    for (int v = 0; v < V; ++v) res[v] = L::select(real[v], D{} + kRunning, D{});
    // A point still running after the limit counts as escaped.
    run_lanes<L, V>(res, kGuardedStepLimit, 1.0, [&](int v, const D &parity) {
        StepSquares<L> sq(x[v], y[v], xx[v], yy[v]);
        const DoubleStep<L> st = double_step<L>(x[v], y[v], sq.xx, sq.yy);
        const DoubleTests<L> t = double_tests<L>(st.x, st.y);
        const M escaped = L::gt(t.w, D{} + 1e9);
        take_step<L>(x[v], y[v], sq.xx, sq.yy, st, t);
        return LaneStep<L>{L::select(escaped, D{} + 1.0, parity),
                           L::flip(L::either(L::lt(t.g, D{} + 0.0001), escaped))};
    });
    store_bits<L, V>(res, count, bits);
}

template <class L, int V>
inline void plain_line(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    for (int first = 0; first < count; first += V * L::W) plain_block<L, V>(xs + first, y, count - first, bits + first);
    if (stats && count > 0) stats->points += static_cast<uint64_t>(count);
}

}  // namespace

__attribute__((target("avx512f"), flatten)) void line_bits_unguarded_avx512(const float *xs, float y, int count,
                                                                            uint8_t *bits, KernelStats *stats) {
    plain_line<Avx512Lanes, 2>(xs, y, count, bits, stats);
}

__attribute__((target("avx2,fma"), flatten)) void line_bits_unguarded_avx2(const float *xs, float y, int count,
                                                                           uint8_t *bits, KernelStats *stats) {
    plain_line<Avx2Lanes, 2>(xs, y, count, bits, stats);
}

__attribute__((flatten)) void line_bits_unguarded_sse2(const float *xs, float y, int count, uint8_t *bits,
                                                       KernelStats *stats) {
    plain_line<Sse2Lanes, 3>(xs, y, count, bits, stats);
}

LineKernel widest_unguarded_kernel() {
    return guarded_have_avx512() ? line_bits_unguarded_avx512
           : guarded_have_avx2() ? line_bits_unguarded_avx2
                                 : line_bits_unguarded_sse2;
}

const char *widest_unguarded_path() { return guarded_kernel_path(); }
