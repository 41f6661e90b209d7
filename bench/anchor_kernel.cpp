#include "anchor_kernel.h"

#include "platform/cpu_features.h"
#include "solver/double_step.h"
#include "solver/guarded_kernel.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

namespace {

// The tests as signs: pred(T) - g is +0 or above exactly where g < T = 0.0001
// (a root), w - succ(10^9) exactly where w > 10^9 (escaped).
constexpr double kBelowRoot = 0x1.a36e2eb1c432cp-14;
constexpr double kAboveEscape = 0x1.dcd6500000001p+29;
static_assert(kBelowRoot < 0.0001 && kBelowRoot + 0x1p-66 == 0.0001, "the double below the root limit");
static_assert(kAboveEscape > 1e9 && kAboveEscape - 0x1p-23 == 1e9, "the double above the escape limit");
constexpr double kOdd = 2.0;  // ORed in: an exponent bit, kept by any value of 2 or more

// Up to V x W consecutive start points, stepped together until every one
// has reached a root or escaped.  A step answers with the larger of the two
// tests' values, each ORed with a bit: the parity's for a root, 2.0's for
// an escape, so that a lane which leaves holds a value above 1/2 exactly
// where its bit is 1 (a root's value lies below 0.0001), and one that goes
// on a value below 0.
template <class L, int V>
inline void plain_block(const float *xs, double y0, int count, uint8_t *bits) {
    typedef typename L::D D;
    typedef typename L::I I;
    typedef typename L::M M;
    D x[V], y[V], xx[V], yy[V], res[V];
    M real[V];
    start_block<L, V>(xs, y0, count, x, y, xx, yy, real);
    for (int v = 0; v < V; ++v) res[v] = L::select(real[v], D{} + kRunning, D{});
    // A point still running after the limit counts as escaped.
    run_lanes<L, V>(
        res, kGuardedStepLimit, 1.0,
        [&](int v, const D &parity) {
            StepSquares<L> sq(x[v], y[v], xx[v], yy[v]);
            const DoubleStep<L> st = double_step<L>(x[v], y[v], sq.xx, sq.yy);
            const DoubleTests<L> t = double_tests<L>(st.x, st.y);
            take_step<L>(x[v], y[v], sq.xx, sq.yy, st, t);
            const D root = (D)((I)(kBelowRoot - t.g) | (I)parity);
            const D escaped = (D)((I)(t.w - kAboveEscape) | (I)(D{} + kOdd));
            return L::max(root, escaped);
        },
        kOdd);
    store_bits<L, V>(res, count, bits);
}

template <class L, int V>
inline void plain_line(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    for (int first = 0; first < count; first += V * L::W) plain_block<L, V>(xs + first, y, count - first, bits + first);
    if (stats && count > 0) stats->points += static_cast<uint64_t>(count);
}

}  // namespace

// The entries, named only in the table below, with external linkage as
// the kernel's own have (solver/guarded_kernel.cpp says why).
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

namespace {

// By the feature of the path each stands beside.
struct Anchor {
    CpuFeature needs;
    LineKernel entry;
};

const Anchor kAnchors[] = {
    {CpuFeature::kAvx512f, line_bits_unguarded_avx512},
    {CpuFeature::kAvx2Fma, line_bits_unguarded_avx2},
    {CpuFeature::kSse2, line_bits_unguarded_sse2},
};

}  // namespace

LineKernel unguarded_kernel(const GuardedPath &path) {
    if (!path.dispatched) return nullptr;
    for (const Anchor &anchor : kAnchors)
        if (anchor.needs == path.needs) return anchor.entry;
    return nullptr;
}

LineKernel widest_unguarded_kernel() { return unguarded_kernel(guarded_path()); }

const char *widest_unguarded_path() { return guarded_path().name; }
