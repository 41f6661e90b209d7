// One step of each bound of the guarded kernel, as its paths take it, for
// tests of the bounds: from the iterate (x, y), whose squared distance from
// the extended iterate is at most d2, to the next one.  When `decided` is
// true, d2 bounds the squared distance of the new iterate from the extended
// solver's next iterate, and `done` and `escaped` are what the extended
// solver's tests find there.  Like every iterate the kernel steps from,
// (x, y) lies outside the three discs around the roots unless d2 is 0 (a
// start point).  `fused` takes the arithmetic of the paths that fuse their
// multiply-adds (GuardedPath::fused; only where
// cpu_has(CpuFeature::kAvx2Fma)), else that of the SSE2 path.
#pragma once

#include "solver/guarded_limits.h"

struct GuardedStep {
    double x = 0, y = 0, d2 = 0;
    bool decided = false;  // the bound holds and every test was decided
    bool done = false;     // a root test or the escape test held
    bool escaped = false;  // it was the escape test
};

// The careful bound's step.
GuardedStep guarded_step(double x, double y, double d2, bool fused = false);

// The fast bound's step, for an iterate with x^2 + y^2 <= kGuardedFastReach
// and d2 <= kGuardedFastCap, as the fast bound keeps them; it never decides
// an escape (it leaves those to the careful bound).
GuardedStep guarded_fast_step(double x, double y, double d2, bool fused = false);
