// The exact Newton step and the four root and escape tests, written once
// for every solver that must give `converge`'s results: `converge` itself
// (newton.cpp) and the interleaved lanes (newton_lanes.cpp).
//
// Every line below is one x87 extended evaluation, rounded to double where
// its result is stored; later lines use the stored values (newton.h gives
// the arithmetic).  The step comes in two halves so that the lanes can put
// the work of one point between the halves of another: the first half forms
// f(z) and f'(z) at the iterate, the second the new iterate from them.
#pragma once

#include <cstdint>

#include "solver/extended.h"

// The stored values of lines 1 to 6 of a step: a + id = f(z), b + ic = f'(z),
// q = |f'(z)|^2.
struct NewtonTerms {
    double a, b, c, d, q;
};

// Lines 1 to 6 at the iterate (x, y).  e, the real part of z^2, lives only
// inside: no later line reads it.
inline NewtonTerms newton_terms(double x, double y) {
    NewtonTerms t;
    const double e = static_cast<double>(static_cast<extended>(x) * x - static_cast<extended>(y) * y);
    t.a = static_cast<double>(((static_cast<extended>(e) * x - ((2 * static_cast<extended>(x)) * y) * y) -
                               static_cast<extended>(x) / 2) -
                              0.5);
    t.b = static_cast<double>(3 * static_cast<extended>(e) - 0.5);
    t.c = static_cast<double>((6 * static_cast<extended>(x)) * y);
    t.d = static_cast<double>((static_cast<extended>(e) * y + ((2 * static_cast<extended>(x)) * x) * y) -
                              static_cast<extended>(y) / 2);
    t.q = static_cast<double>(static_cast<extended>(t.b) * t.b + static_cast<extended>(t.c) * t.c);
    return t;
}

// Lines 7 and 8: z <- z - f(z)/f'(z).  Line 8 does not read x.
inline void newton_update(double &x, double &y, const NewtonTerms &t) {
    x = static_cast<double>(x - (static_cast<extended>(t.a) * t.b + static_cast<extended>(t.c) * t.d) / t.q);
    y = static_cast<double>(y - (static_cast<extended>(t.d) * t.b - static_cast<extended>(t.c) * t.a) / t.q);
}

// Test `which` (1 to 4) on the new iterate, as `converge` makes it: roots 1
// to 3, then the escape.  Any other number holds never.
inline bool newton_test(int which, double x, double y) {
    switch (which) {
    case 1:
        return sqr(static_cast<double>(static_cast<extended>(x) - 1)) + static_cast<extended>(y) * y < 0.0001;
    case 2:
        return sqr(static_cast<double>(static_cast<extended>(x) + 0.5)) +
                   sqr(static_cast<double>(static_cast<extended>(y) - 0.5)) <
               0.0001;
    case 3:
        return sqr(static_cast<double>(static_cast<extended>(x) + 0.5)) +
                   sqr(static_cast<double>(static_cast<extended>(y) + 0.5)) <
               0.0001;
    case 4:
        return static_cast<extended>(x) * x + static_cast<extended>(y) * y > 1e9;
    default:
        return false;
    }
}

// All four tests in their order, a later one that holds winning: the root
// number they give, 0 while none holds.
inline int16_t newton_outcome(double x, double y) {
    int16_t outcome = 0;
    if (newton_test(1, x, y)) outcome = 1;
    if (newton_test(2, x, y)) outcome = 2;
    if (newton_test(3, x, y)) outcome = 3;
    if (newton_test(4, x, y)) outcome = 4;
    return outcome;
}
