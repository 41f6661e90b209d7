// The colour routines: a plane of colours and three paths through it.
//
// A point (x, y) of the plane stands for a colour whose red, green and blue
// components r, v, b add up to 1 (up to rounding).  The colour triangle is
// the equilateral triangle whose corners are the pure colours:
//
//   (0, 0)                  red corner, the origin
//   (1.4142135, 0)          green corner: the base lies on the x axis
//   (0.707, 1.225)          blue corner, the apex
//   (0.707106, 0.4082482)   grey centre; the inscribed circle's radius is
//                           0.4082482
//
// `matricage` turns a plane point into its colour; `norme_sur_sphere` and
// `norme_sur_cube` rescale a colour; `rvbcircle`, `rvbshell` and `rvbspiral`
// turn a step number t into a point of a path, 256 steps making one pass:
//
//   rvbcircle  the inscribed circle, counter-clockwise from its rightmost
//              point (t = 0), top at 64, leftmost at 128, lowest at 192;
//              period 256 in t.
//   rvbshell   x runs along the base from red (t = 0) to green (t = 256);
//              y swings 15 times between the base and the two upper edges.
//              Past 256 x leaves the triangle.
//   rvbspiral  a spiral about the centre of radius 0.4082482 * |t - 128| / 256,
//              a turn every 512/15 steps, winding inwards until t = 128 and
//              outwards after it.
//
// Every component and coordinate is a single-precision float owned by the
// caller.  The step number t counts in 16-bit two's complement: the 2*t of
// rvbcircle and the 15*t of rvbspiral wrap modulo 65536, which moves the
// angle by whole turns only; t - 128 of rvbspiral wraps for t below -32640,
// which flips the spiral's radius (t = -32768 lands at radius 0.4082482 *
// 127.5, on the right of the centre).
//
// Arithmetic: each formula is evaluated in the x87 80-bit extended format
// with the single-precision inputs and double constants, rounded to double
// where it is handed to sqrt, sin, cos or fabs, and to single precision
// where it is stored, so every result is one fixed float; only the last bit
// of sin and cos is the C library's.  Near a corner this matters: r of
// (1.41421509, 6.38386766e-08) is -3.29814301e-16, not the -4.44e-16 of
// double arithmetic.  The routines keep no state; any number of threads may
// call them at once.
//
// Degenerate colours never divide by zero; they come back unchanged:
//   - norme_sur_sphere on (0, 0, 0) (of either sign);
//   - norme_sur_cube when the largest value occurs in two or three
//     components (a tie), and when the strictly largest component is zero
//     while another is not, e.g. (0, -1, -2).
// A negative strictly largest component still becomes 1, and the other two
// are divided by it: (-0.5, -1, -2) gives (1, 2, 4).
#pragma once

#include <cstdint>

// r = 1 - 0.707106 x - 0.408248 y,  v = 0.707106 x - 0.408248 y,
// b = 0.816496 y.  Outside the triangle the components leave [0, 1].
void matricage(float &x, float &y, float &r, float &v, float &b);

// Divides the three components by the length sqrt(r^2 + v^2 + b^2), rounded
// to single precision first.
void norme_sur_sphere(float &r, float &v, float &b);

// Sets the strictly largest component to exactly 1 and divides the other two
// by its old value; ties leave the colour untouched.
void norme_sur_cube(float &r, float &v, float &b);

// The point of step t on the inscribed circle.
void rvbcircle(int16_t t, float &x, float &y);

// The point of step t on the zigzag under the triangle's upper edges.
void rvbshell(int16_t t, float &x, float &y);

// The point of step t on the spiral about the centre.
void rvbspiral(int16_t t, float &x, float &y);
