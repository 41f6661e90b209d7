// The guarded pixel kernel: the pixel bits of a line in vector double
// precision, exact because every doubtful start point goes to `converge`.
//
// Each start point is iterated in plain double arithmetic (four points per
// AVX2 instruction, or two per SSE2 instruction where AVX2 is missing),
// alongside a bound on the distance between its double iterate and the
// iterate that the extended-precision solver reaches after the same number
// of steps.  The bound grows by the Newton map's derivative over a disc
// around the iterate and by the rounding of both arithmetics at every step
// (guarded_kernel.cpp derives it).  A test (any of the four root and escape
// tests, at any step) is decided in double only when the double value lies
// further from its threshold than the bound allows the extended value to
// move; then the extended solver decides it the same way, so the step count
// and the outcome are those of `converge`.  A start point for which that
// fails once - a test too close to its threshold, f' too close to zero for
// the bound, a bound grown too large, a value that is not finite, or more
// than kGuardedStepLimit steps - is handed whole to `converge` and counted
// in `stats->fallbacks`.
//
// Consecutive start points of a line are stepped together in blocks, since
// neighbouring pixels take nearly the same number of steps.  Both paths do
// the same double operations in the same order (no fused multiply-add), so
// they hand the same start points to `converge`.
//
// What a caller may rely on: for every float start point, finite or not,
// the bit is exactly pixel_bit() of `converge` (newton.h).  Each call is
// independent of every other, so threads may run it on different lines at
// once.
#pragma once

#include <cstdint>

#include "solver/pixel_kernel.h"

// Steps after which a start point still running in double goes to the
// exact solver (the poster's pixels need fewer than 200).
constexpr int kGuardedStepLimit = 256;

// The kernel for this machine: the AVX2 path when the processor has it, the
// portable path otherwise, chosen once.
void line_bits_guarded(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);

// The two paths, for tests and benchmarks.  The AVX2 one may only be called
// when guarded_have_avx2() is true.
void line_bits_guarded_avx2(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);
void line_bits_guarded_portable(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);
bool guarded_have_avx2();

// One step of the double iteration as the kernels take it, for tests of the
// bound: from the iterate (x, y), whose squared distance from the extended
// iterate is at most d2, to the next one.  When `decided` is true, d2 bounds
// the squared distance of the new iterate from the extended solver's next
// iterate, and `done` and `escaped` are what the extended solver's tests
// find there.  Like every iterate the kernels step from, (x, y) lies outside
// the three discs around the roots unless d2 is 0 (a start point).
struct GuardedStep {
    double x = 0, y = 0, d2 = 0;
    bool decided = false;  // the bound holds and every test was decided
    bool done = false;     // a root test or the escape test held
    bool escaped = false;  // it was the escape test
};
GuardedStep guarded_step(double x, double y, double d2);
