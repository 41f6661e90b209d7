// The guarded pixel kernel: the pixel bits of a line in vector double
// precision, exact because every doubtful start point goes to `converge`.
//
// Each start point is iterated in plain double arithmetic (eight points per
// AVX-512 instruction, four per AVX2 one, two per SSE2 one), alongside a
// bound on the distance between its double iterate and the iterate that the
// extended-precision solver reaches after the same number of steps.  The
// bound grows by the Newton map's derivative over a disc around the iterate
// and by the rounding of both arithmetics at every step (guarded_bounds.h
// derives it).  A test (any of the four root and escape tests, at any step)
// is decided in double only when the double value lies further from its
// threshold than the bound allows the extended value to move; then the
// extended solver decides it the same way, so the step count and the
// outcome are those of `converge`.
//
// Two bounds take turns.  A fast one, held under a small cap, follows every
// start point first; a start point it cannot follow (bound over its cap, a
// root test too close to its threshold, an iterate far out, a start point
// that is not finite) is stepped again from its start under a careful one
// and counted in `stats->careful`.  A start point for which that fails too -
// a test too close to its threshold, f' too close to zero for the bound, a
// bound grown too large, a value that is not finite, or more than
// kGuardedStepLimit steps - is handed whole to `converge` and counted in
// `stats->fallbacks`.
//
// Consecutive start points of a line are stepped together in blocks, since
// neighbouring pixels take nearly the same number of steps.  The AVX2 and
// AVX-512 paths fuse multiply-adds where the SSE2 path cannot, so the paths
// may hand different start points to `converge`; their bits are the same.
//
// The kernel is written once (guarded_line.h, over the lanes of
// vector_lanes.h) and built once for each instruction set: its paths,
// listed below (guarded_paths(); `frachead_verify --list` prints them).
//
// What a caller may rely on: for every float start point, finite or not,
// the bit is exactly pixel_bit() of `converge` (newton.h), on every path.
// Each call is independent of every other, so threads may run it on
// different lines at once.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"
#include "solver/guarded_limits.h"  // kGuardedStepLimit and the fast bound's cap
#include "solver/pixel_kernel.h"

// The kernel for this machine: guarded_path(), chosen once.
void line_bits_guarded(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);

// A path of the kernel: the whole kernel built for one instruction set.
struct GuardedPath {
    const char *name;  // as `--version` prints it and the verifier takes it
    LineKernel entry;  // may be called only where runs()
    CpuFeature needs;  // what the processor must have for it
    int lanes;         // the start points one vector holds
    bool fused;        // whether its multiply-adds are fused (the arithmetic of guarded_step.h)
    bool dispatched;   // whether the program may take it; else it is there for the tests and the verifier
    bool runs() const { return cpu_has(needs); }
};

// Every path, in the order the program prefers them, the widest vectors
// first; the last one, SSE2, runs on every processor.
struct GuardedPaths {
    const GuardedPath *first, *last;
    const GuardedPath *begin() const { return first; }
    const GuardedPath *end() const { return last; }
};
GuardedPaths guarded_paths();

// The path the program takes: the first that it may take and that this
// processor runs.
const GuardedPath &guarded_path();

// The path called `name`, or null.
const GuardedPath *find_guarded_path(const char *name);
