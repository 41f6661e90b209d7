// The solver's working format: every formula of the exact solver is
// evaluated in the x87 80-bit extended format (64-bit significand, round to
// nearest even) and rounded to double only where a value is stored.
#pragma once

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64, "the solver needs long double to be the x87 80-bit extended format");

using extended = long double;

// x*x in extended precision, not rounded to double.
inline extended sqr(double x) { return static_cast<extended>(x) * x; }
