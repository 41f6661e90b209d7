// The exact Newton solver, several start points at a time in one thread.
//
// One Newton step in the x87 extended format is a chain of dependent
// operations with two divisions, and the format cannot be vectorised, so one
// start point at a time leaves the floating-point unit waiting on latency.
// These kernels carry a few independent start points (lanes) through their
// steps together, each lane a step's half ahead of the next, and refill a
// lane with the next start point as soon as its point is classified.
//
// A caller may rely on every result being the one `converge` (newton.h) gives
// for the same start point: the same root number `rac` and step count `n`
// (16-bit, wrapping), the same step bound kMaxNewtonSteps (then rac 4), and
// so the same `pixel_bit`.  The step and the tests are those of
// newton_step.h, which `converge` takes too; a root or escape test is made
// only where it can hold (newton_lanes.cpp proves each skip).  The final
// iterate is not returned.
//
// Every call keeps its working values in locals: threads may call these
// functions at once on different data.
#pragma once

#include <cstdint>

#include "solver/pixel_kernel.h"

// The lane count the poster uses.  On the 15-core x86-64 machine this was
// tuned on, a step took about 43 ns one start point at a time and 22 to
// 23 ns on any count of two to eight lanes, none clearly ahead: past two
// lanes the x87 unit is busy rather than waiting.
constexpr int kNewtonLanes = 4;

// The lane counts the kernels are built for: 1 to kMaxNewtonLanes.
constexpr int kMaxNewtonLanes = 8;

// The pixel kernel (LineKernel) on kNewtonLanes lanes: bits[k] is the
// pixel_bit of `converge` from (xs[k], y), for k in 0 .. count-1.
void line_bits_interleaved(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);

// The same with `lanes` lanes (1 to kMaxNewtonLanes; other values are
// clamped into that range), for measuring what each lane count pays.
void line_bits_lanes(int lanes, const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);

// For each k in 0 .. count-1: the root number and step count that `converge`
// gives from (xs[k], ys[k]), in rac[k] and n[k].  `lanes` as above.
void converge_points(const float *xs, const float *ys, int count, int16_t *rac, int16_t *n,
                     int lanes = kNewtonLanes);
