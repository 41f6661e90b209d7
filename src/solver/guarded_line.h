// The line driver of the guarded kernel, for any lane description of
// vector_lanes.h: blocks of consecutive start points stepped under the fast
// bound, the start points it gives up on gathered into blocks for the
// careful bound, and `converge` for the rest (guarded_bounds.h holds the
// bounds).  Each path of the kernel flattens guarded_line into its entry,
// built for its instruction set (guarded_kernel.cpp).  Internal linkage,
// for the reason guarded_bounds.h gives.
#pragma once

#include <cmath>
#include <cstdint>

#include "solver/double_step.h"
#include "solver/guarded_bounds.h"
#include "solver/guarded_limits.h"
#include "solver/newton.h"
#include "solver/pixel_kernel.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

namespace {

// A start point's bit from the exact solver, kept out of the flattened
// blocks.
__attribute__((noinline)) uint8_t exact_bit(float x, float y) {
    int16_t rac, n;
    converge(x, y, rac, n);
    return static_cast<uint8_t>(pixel_bit(rac, n));
}

// Up to V x W consecutive start points of a line at height y0, stepped
// together under the fast bound until every one has left.  When every one
// got its bit, writes the bits and returns false; else returns true with
// each result in result[v W + k]: the bit, kToCareful or kToExact.
// Neighbouring pixels take nearly the same number of steps (on the poster's
// lines 95 lane steps in 100 do work), so a lane that leaves early keeps
// stepping, its result kept.
template <class L, int V>
inline bool fast_block(const float *xs, double y0, int count, uint8_t *bits, double *result) {
    typedef typename L::D D;
    typedef typename L::M M;
    D x[V], y[V], xx[V], yy[V], d[V], res[V];
    M real[V];
    start_block<L, V>(xs, y0, count, x, y, xx, yy, real);
    for (int v = 0; v < V; ++v) {
        d[v] = D{};
        // Lanes past `count` read as bit 0; beyond the reach, and for
        // infinities and NaNs, the careful bound (a code of 0).
        const D start = L::select(real[v], D{} + kRunning, D{} + kFastGoOn);
        res[v] = L::clear(start, L::not_le(xx[v] + yy[v], D{} + kGuardedFastReach));
    }
    run_lanes<L, V>(
        res, kGuardedStepLimit, kToExact,
        [&](int v, const D &parity) {
            StepSquares<L> sq(x[v], y[v], xx[v], yy[v]);
            return fast_step<L>(x[v], y[v], sq.xx, sq.yy, d[v], parity);
        },
        kOddStep);
    D least = fast_code<L>(res[0]);
    for (int v = 1; v < V; ++v) least = L::min(least, fast_code<L>(res[v]));
    if (!L::any(L::le(least, D{} + kFastDecided))) {  // every lane reached a root
        store_bits<L, V>(res, count, bits);  // the codes of even steps lie below 1/2, of odd ones above
        return false;
    }
    store_lanes<L, V>(res, count, result);
    for (int k = 0; k < count && k < V * L::W; ++k) result[k] = fast_result(result[k]);
    return true;
}

// Up to V x W start points (xs[j], y0), stepped together under the careful
// bound until every one has left; result[j] receives the bit or kToExact.
// A lane that leaves early is parked on the root 1, a fixed point, where
// nothing can overflow or underflow: these points are the ones whose
// iterates roam.
template <class L, int V>
inline void careful_block(const float *xs, double y0, int count, double *result) {
    typedef typename L::D D;
    typedef typename L::M M;
    D x[V], y[V], xx[V], yy[V], d2[V], res[V];
    M alive[V];
    start_block<L, V>(xs, y0, count, x, y, xx, yy, alive);
    for (int v = 0; v < V; ++v) {
        const M finite = L::le(x[v] - x[v], D{});  // false for infinities and NaN
        d2[v] = D{};
        res[v] = L::select(finite, D{}, D{} + kToExact);
        alive[v] = L::both(alive[v], finite);
    }
    const bool settled = run_block<L, V>(alive, kGuardedStepLimit, [&](int v, const D &parity) {
        const CarefulStep<L> st = careful_step<L>(x[v], y[v], xx[v], yy[v], d2[v]);
        const M leave = L::both(alive[v], L::either(L::but_not(alive[v], st.ok), st.done));
        const D bit = L::select(st.esc, D{} + 1.0, parity);
        res[v] = L::select(leave, L::select(st.ok, bit, D{} + kToExact), res[v]);
        alive[v] = L::but_not(alive[v], leave);
        x[v] = L::select(alive[v], x[v], D{} + 1.0);
        y[v] = L::select(alive[v], y[v], D{});
        xx[v] = L::select(alive[v], xx[v], D{} + 1.0);
        yy[v] = L::select(alive[v], yy[v], D{});
        d2[v] = L::select(alive[v], d2[v], D{});
    });
    if (!settled)
        for (int v = 0; v < V; ++v) res[v] = L::select(alive[v], D{} + kToExact, res[v]);
    store_lanes<L, V>(res, count, result);
}

// The start points of a line that the fast bound gave up on, gathered for
// the careful bound a block at a time.
template <int N>
struct Gathered {
    float xs[N];
    int at[N];  // their places in the line
    int count = 0;
};

// A line: fast blocks of VF x W consecutive points, careful blocks of
// VC x W gathered ones, `converge` for the rest.
template <class L, int VF, int VC>
inline void guarded_line(const float *xs, float y0, int count, uint8_t *bits, KernelStats *stats) {
    constexpr int kFastBlock = VF * L::W, kCarefulBlock = VC * L::W;
    uint64_t careful = 0, fallbacks = 0;
    Gathered<kCarefulBlock> gathered;
    double result[kFastBlock], careful_result[kCarefulBlock];
    auto run_careful = [&] {
        careful_block<L, VC>(gathered.xs, y0, gathered.count, careful_result);
        for (int j = 0; j < gathered.count; ++j) {
            const int at = gathered.at[j];
            if (careful_result[j] == kToExact) {
                bits[at] = exact_bit(xs[at], y0);
                ++fallbacks;
            } else {
                bits[at] = static_cast<uint8_t>(careful_result[j]);
            }
        }
        careful += static_cast<uint64_t>(gathered.count);
        gathered.count = 0;
    };
    if (!std::isfinite(y0)) {
        for (int k = 0; k < count; ++k) bits[k] = exact_bit(xs[k], y0);
        fallbacks = static_cast<uint64_t>(count > 0 ? count : 0);
    } else {
        for (int first = 0; first < count; first += kFastBlock) {
            const int n = count - first < kFastBlock ? count - first : kFastBlock;
            if (!fast_block<L, VF>(xs + first, y0, n, bits + first, result)) continue;
            for (int k = 0; k < n; ++k) {
                const double r = result[k];
                if (r <= 1) {
                    bits[first + k] = static_cast<uint8_t>(r);
                } else if (r == kToExact) {
                    bits[first + k] = exact_bit(xs[first + k], y0);
                    ++fallbacks;
                } else {
                    gathered.xs[gathered.count] = xs[first + k];
                    gathered.at[gathered.count] = first + k;
                    if (++gathered.count == kCarefulBlock) run_careful();
                }
            }
        }
        if (gathered.count > 0) run_careful();
    }
    if (stats) {
        stats->points += static_cast<uint64_t>(count > 0 ? count : 0);
        stats->careful += careful;
        stats->fallbacks += fallbacks;
    }
}

}  // namespace

#pragma GCC diagnostic pop
