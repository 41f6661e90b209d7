// The Newton solver for f(z) = z^3 - z/2 - 1/2 = (z - 1)(z^2 + z + 1/2).
//
// `converge` steps z <- z - f(z)/f'(z) from a start point until the iterate
// lies within 0.01 of a root or beyond the circle x^2 + y^2 = 10^9, and
// reports the outcome and the number of steps:
//
//   rac 1: the root 1            (x - 1)^2 + y^2           < 0.0001
//   rac 2: the root -0.5 + 0.5i  (x + 0.5)^2 + (y - 0.5)^2 < 0.0001
//   rac 3: the root -0.5 - 0.5i  (x + 0.5)^2 + (y + 0.5)^2 < 0.0001
//   rac 4: escaped               x^2 + y^2 > 10^9
//
// The tests are made on every new iterate, never on the start point, so n is
// at least 1.  n counts in 16-bit two's complement (32767 is followed by
// -32768), which keeps its parity.
//
// Arithmetic, on which every pixel of the poster depends: each formula is
// evaluated in the x87 80-bit extended format (64-bit significand, round to
// nearest even) and rounded to double only where a working value is stored
// and where an argument is passed to `sqr`.  Plain double arithmetic gives
// other step counts for some start points (0.4082283 + 0i takes 113 steps
// here and 112 in double).
//
// No start point runs for ever: after kMaxNewtonSteps steps without an
// outcome (only non-finite input or an iterate pinned to a basin boundary
// gets there; the poster's pixels need fewer than 200) the point counts as
// escaped, rac 4.
//
// `converge` keeps its working values in locals, so any number of threads
// may call it at once.
#pragma once

#include <cstdint>

#include "solver/extended.h"

constexpr long kMaxNewtonSteps = 1000000;

// Iterates from (xx, yy); returns the root number in `rac`, the step count in
// `n` and the final iterate, rounded to float, in `xx`, `yy`.
void converge(float &xx, float &yy, int16_t &rac, int16_t &n);

// The pixel's bit: 1 for an escape or an odd step count, 0 for an even one.
inline int pixel_bit(int16_t rac, int16_t n) { return rac == 4 ? 1 : (n & 1); }
