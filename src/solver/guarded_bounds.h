// The two bounds of the guarded kernel, with the proof that they hold: why
// a double iterate may stand for the extended one, the constants that
// follow, and the fast and careful steps that evaluate them, for any lane
// description of vector_lanes.h.  Only the kernel's paths and its test
// hooks include this; guarded_kernel.h says what a caller may rely on.
//
// Everything below the derivation has internal linkage, as the line
// driver's code has: GCC then compiles it as local functions of the file
// that flattens it into the paths, which gives the paths the code they were
// measured with (as external inline functions they get other registers).
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "solver/double_step.h"
#include "solver/guarded_limits.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

// Why a double iterate may stand for the extended one
// ====================================================
//
// Notation.  f(z) = z^3 - z/2 - 1/2, f'(z) = 3z^2 - 1/2, f''(z) = 6z, the
// Newton map N(z) = z - f(z)/f'(z) and N'(z) = f(z) f''(z) / f'(z)^2.  After
// k steps from the same start point the extended solver holds z_R (doubles,
// stored after extended evaluation) and this kernel z_D (plain doubles).
// The kernel carries D2 >= |z_D - z_R|^2, so r = sqrt(D2) bounds their
// distance (no square root is ever taken).  Both start from the same float,
// converted exactly: D2 = 0.  u = 2^-53 is the unit roundoff of a double.
//
// Fused multiply-adds.  Where the lanes have FMA (vector_lanes.h) the step
// of double_step.h fuses a product into the following sum or difference.
// Every bound below counts a rounding of at most u for each operation of the
// unfused evaluation and holds whatever each of those roundings is; a fused
// operation is the unfused pair with the product's rounding 0, one of those
// cases.  So the bounds hold on every path, fused or not.  The paths hand
// different start points to the exact solver, and give the same bits.
//
// One step.  Each arithmetic computes N of its own stored iterate with a
// rounding error: z_D' = N(z_D) + e_D, z_R' = N(z_R) + e_R.  By the mean
// value inequality on the segment from z_R to z_D, inside the disc
// |w - z_D| <= r where N is holomorphic (f' is kept away from 0 there):
//
//     |z_D' - z_R'| <= K r + |e_D| + |e_R|,   K = sup |N'| over the disc.
//
// K over the disc.  With Z = |z_D|, F = |f(z_D)|, P = |f'(z_D)|, h = w - z_D,
// the exact expansions f(w) = f + f' h + 3 z_D h^2 + h^3 and f'(w) = f' +
// 6 z_D h + 3 h^2 give, for |h| <= r,
//
//     |f(w)| <= F + r (P + 3Z r + r^2),  |f'(w)| >= P - r (6Z + 3r),
//     |f''(w)| <= 6 (Z + r).
//
// What the kernel computes.  From its squares xx, yy: e = xx - yy, then
// a = x ((e - 2yy) - 1/2) - 1/2 and d = y ((e + 2xx) - 1/2) (the real and
// imaginary parts of f), b = 3e - 1/2 and c = (6x) y (of f').  With one
// rounding of at most u per operation, A = Z^3 + Z/2 + 1/2, B = 3Z^2 + 1/2,
// and |x||x^2 - 3y^2| = |Re z^3| <= Z^3, |x|(x^2 + 3y^2 + |x^2 - y^2|) <=
// 2Z^3 (and the same with x and y exchanged):
//
//     |a - Re f| <= 6uA, |d - Im f| <= 5uA:  |f~ - f| <= 8uA
//     |b - Re f'| <= 4uB, |c - Im f'| <= 2uB: |f~' - f'| <= 5uB.
//
// The kernel requires (the condition tau, checked in each bound's own way)
//
//     5uB + r (6Z + 3r) <= tau |f~'|,   tau = 2^-10,
//
// so |f'(w)| >= (1 - tau)|f~'| on the whole disc, P <= (1 + tau)|f~'| and
// 3Zr + r^2 <= tau |f~'| / 2.  Points where f' nearly vanishes (next to the
// critical points +-1/sqrt(6)) fail it and go to the exact solver.
//   After the first step z_D lies outside the three discs of radius 0.0099
// (the tests of the previous step said so), where F >= 0.0154 and A <= 617 F
// (|f| takes its minimum of that region on the circles), so 8uA < 2^-40 F:
// the error of f~ only widens F by a factor that sigma below covers.  On the
// first step D2 = 0 and K does not matter.  So, with Pl = (1 - tau)|f~'|:
//
//     Fu = sup |f| <= |f~| (1 + 2^-40) + r |f~'| (1 + 2 tau)
//     K <= Fu 6 (Z + r) / Pl^2.
//
// The rounding of one step.  In double, the quotient s = f/f' formed as
// sx = (ab + cd) inv and sy = (db - ca) inv, inv = 1/q, q = b^2 + c^2, is off
// by at most 12u|s| from its operations (|a||b| + |c||d| <= sqrt(2)|f||f'|)
// plus (8uA + |s| 5uB) / |f'| from the errors of f~ and f~'; the two final
// subtractions add u|z'| each.  So |e_D| <= u (1.5Z + 13.5S + (8A + 5BS)/P)
// with S = |s|.  The extended solver rounds only where it stores, so its
// error is no larger (about u (1.5Z + 2.6S + (2.9A + 2.3BS)/P)): the same
// expression bounds it, taken at z_R, inside the disc.  With every quantity
// taken at its worst over the disc (Zu = Z + r, Su = Fu/Pl, Au and Bu of Zu,
// Pl) and a factor 2 for safety:
//
//     |e_D| + |e_R| <= eps = 4u (1.5 Zu + 13.5 Su + (8 Au + 5 Bu Su) / Pl).
//
// Squares instead of roots.  (p + q)^2 <= (1 + t) p^2 + (1 + 1/t) q^2 for any
// t > 0: with t = 2^-6 the main term grows by (1 + t)^3, under 5% a step,
// and the small one by 65.  Also (p1 + .. + p4)^2 <= 4 (p1^2 + .. + p4^2).
// With m = 1 + Zu^2, Au^2 <= 3 m^3 and Bu^2 <= 18 m^2, and 1/Pl^2 <=
// lambda / q, lambda = 1 + 2^-8 (covering tau and the roundings of q and of
// 1/q):
//
//     eps^2 <= 64u^2 (2.25 m + 182.25 Su^2 + (192 m^3 + 450 m^2 Su^2) / Pl^2).
//
// From here two bounds are built on these facts.  The fast one (below the
// careful one) holds D2 under a small fixed cap, which makes it cheap; the
// careful one follows D2 up to a share of |z|^2.  A start point starts in
// the fast bound; one that the fast bound cannot follow is stepped again
// from its start under the careful one, and one that the careful bound
// cannot follow either goes to `converge`.
//
// The careful bound
// -----------------
//
//     eps^2 <= 28800 u^2 (0.427 m + Su^2)(0.405 + m^2 / Pl^2).
//
// What the kernel evaluates, from w = xx + yy (so (1 + t) w + (1 + 1/t) D2
// = (1 + t) wv bounds Zu^2) and the computed sx, sy:
//
//     wv = w + D2 / t,  mv = 1 + wv,  mi = mv^2 inv,  z2 = D2 wv inv
//     s  = sx^2 + sy^2 + (1 + 2^-7) D2 / t     (Su^2 <= lambda (1 + t) s)
//     tau:  900u^2 (1 + t)^2 mi + 72 (1 + t) z2 <= tau^2
//     D2' = 36 lambda^2 (1 + t)^3 s z2                     (= (1 + t) K^2 D2)
//         + (1 + 1/t) 28800u^2 lambda^2 (1 + t)^3 (0.427 mv + s)(0.405 + mi)
//
// each constant widened by sigma = 1 + 2^-30, which covers the few dozen
// roundings of the bound itself and the factors 1 + k u above.  The second
// term keeps D2' above 10^-27, so underflow, whose absolute errors are below
// 2^-1000 on a step, cannot matter.
//
// The tests.  The extended solver tests its own iterate; the kernel decides
// a test only when the double value is far enough from the threshold that
// the extended value, within r of it and within its own rounding, lies on
// the same side.  The kernel also requires D2' <= 2^-22 (1 + |z_D'|^2), so
// r <= 0.0011 where |z| <= 2 and r <= 2^-11 * 1.12 |z| beyond.
//   Root tests, g = (x - x0)^2 + (y - y0)^2 against T = 0.0001: the double
//   value has relative error <= 4u, the extended one <= 2.01u.  Where g <= 4T
//   the distance to the root moves by at most r, so the true values differ by
//   at most (0.04 + r) r <= 0.05 r, and the test is decided when |g - T| >
//   0.05 r + 64uT; squared and widened: (g - T)^2 > 0.006 D2 + 2^-90 T^2.
//   Where g > 4T and |z| <= 2 the extended iterate lies at least 0.02 -
//   0.0011 from the root, outside its disc; where |z| > 2 it lies beyond
//   |z| (1 - 2^-10) > 1.01 from 0, outside every disc.
//   Only the nearest root needs the margin: the roots are 1.58 apart (and
//   the two complex ones 1 apart), so the others lie at least 0.79 (0.5)
//   away, far outside.  Test 3 at (x, y) is test 2 at (x, -y) in both
//   arithmetics, so the kernel tests the nearer of the two with |y|.
//   Escape test, w = x^2 + y^2 against 10^9: where w <= 4*10^9, r <= 31 and
//   the true values differ by at most (2Z + r) r <= 130000 r, plus roundings
//   below 16u 10^9; squared: (w - 10^9)^2 > 3.5e10 D2 + 2^-95 10^18.  Where
//   w > 4*10^9 the extended iterate lies beyond 63000 (1 - 2^-10), outside
//   the escape circle as well.
// The discs and the outside of the circle are disjoint, so when every test
// is decided the same way at every step, the step count and the outcome are
// those of the extended solver.  On the real axis y stays exactly 0 in both
// arithmetics (c = d = 0); the bound covers it like any other point.  Every
// comparison is written so that a NaN fails it and sends the point to the
// exact solver, and a lane only continues from an iterate inside the escape
// circle, so q and every product stay far inside the double range.
//
// The fast bound
// --------------
//
// It keeps, at the start of every step, D2 <= Delta = 2^-40 (r <= 2^-20)
// and w <= 2^29, and it leaves the escape test to the careful bound: an
// iterate with w <= 2^29 lies inside the escape circle in both arithmetics
// ((2^14.5 + 2^-20)^2 < 10^9).  Under the cap every widening by the disc is
// a constant, and a cheaper form of eps covers every point:
//
//   For every z, (1 + |z|^2)^2 <= (53/36)(|f'(z)|^2 + 1), since |f'(z)| >=
//   |3|z|^2 - 1/2| and 53((3t - 1/2)^2 + 1) - 36(1 + t)^2 = (21t - 11/2)^2.
//   On the disc m = 1 + Zu^2 <= (1 + Z^2)(1 + r)^2 and P <= (1 + tau)|f~'|
//   = (1 + tau) Pl / (1 - tau), so m^2 <= 1.48 (Pl^2 + 1).  Then m^3/Pl^2 <=
//   1.48 m (1 + 1/Pl^2) and m^2 Su^2/Pl^2 <= 1.48 Su^2 (1 + 1/Pl^2), and
//
//     eps^2 <= 64u^2 (1 + 1/Pl^2)(286.5 m + 848.25 Su^2)
//           <= 54288 u^2 (1 + 1/Pl^2)(0.338 m + Su^2).
//
//   For |z| >= 2, |f| >= (13/16)|z|^3 and |f'| <= (25/8)|z|^2, so |f/f'| >=
//   0.26 |z|: everywhere Z^2 <= 14.8 (1 + S^2) <= 14.8 (1 + Su^2), and with
//   m <= (1 + t)(1 + Z^2 + Delta/t), 0.338 m + Su^2 <= 6.02 (1 + t)(1 + Su^2).
//
// With Zu^2 <= (1 + t)(w + Delta/t), Su^2 <= lambda (1 + t)(s + (1 + 2^-7)
// Delta/t) and 1/Pl^2 <= lambda inv, the kernel evaluates, in units of
// 2^-68 (d = D2 / 2^-68, the cap d <= 2^28):
//
//     s  = sx^2 + sy^2 + 2^-17
//     d' = kP (w + 2^-34) s inv d + kE (1 + inv)(1 + s)
//        = inv (s (kP (w + 2^-34) d + kE) + kE) + kE (1 + s)   (as evaluated)
//     kP = 36 lambda^2 (1 + t)^3 sigma
//     kE = (1 + 1/t) 6.02 * 54288 u^2 lambda^2 (1 + t)^2 sigma / 2^-68
//        (about 8.0e-5)
//
// The first term is (1 + t) K^2 D2 and the second (1 + 1/t) eps^2, as in
// the careful bound; 2^-17 in s exceeds the (1 + 2^-7) Delta/t the widening
// needs (about 6e-11), for the sake of tau.
//
// Tau is not tested apart; the cap d' <= 2^28 implies it.
//   d' >= kP 2^-17 (w + 2^-34) inv d, so under the cap (w + 2^-34) inv D2 <=
//   Delta 2^17 / kP, and then r (6Z + 3r) <= 6 r Zu, squared 36 D2 Zu^2 <=
//   36 (1 + t)(w + 2^-34) inv q D2 (1 + 4u) <= 2^-23 |f~'|^2 <= (tau^2 / 4)
//   |f~'|^2.
//   d' >= kE inv, so under the cap inv <= 3.3e12; and (5uB)^2 <= 225u^2
//   (1 + Z^2)^2 <= 675u^2 (q + 1) (the first fact above, with |f'(z_D)| <=
//   |f~'| + 5uB), so (5uB)^2 <= 675u^2 (1 + inv) q < 3e-17 |f~'|^2, far
//   below (tau^2 / 4)|f~'|^2.
//
// The tests.  Under the cap r' <= 2^-20, so the margin of a root test is the
// constant 0.05 r' + 64uT < m = 2^-24 (the careful bound's reasoning with r'
// fixed; 1.1e-8 to spare, far more than the roundings of T + m and T - m):
// a lane goes on when g > T + m, has reached a root when g < T - m, and
// leaves for the careful bound in between.  Both come from one difference,
// c = (T + m) - g: c < 0 where the lane goes on (its sign is that of the
// exact difference), and c > 2m where it has reached a root (where g >=
// (T + m)/2 the difference is exact; below, c > 2m and g < T - m both hold).
//   Where max(g', d') exceeds 2^28 (g' the new root distance) or is a NaN,
// c is made +0 (not_le holds for a NaN): the lane leaves for the careful
// bound, and that step's conclusions are never used.  Under the cap the new
// iterate lies within 2^14 (1 + 4u) of a root, each of modulus at most 1,
// so w' < (2^14 + 1.01)^2 < 2^29.  So every step starts from an iterate with
// w <= 2^29 and D2 <= Delta.  A new iterate that is not finite makes g'
// infinite or a NaN; sx or sy is then not finite (the old iterate was), so
// s and d' are not either, and c is +0.
//
// How the two meet.  A start point that is not finite, that lies beyond
// w = 2^29, or that the fast bound gives up on (cap, doubtful root test) is
// stepped from its start under the careful bound, which decides it or gives
// it to `converge`; one still running after kGuardedStepLimit steps goes to
// `converge` at once.  Every bit is therefore the one `converge` gives; the
// bounds only decide how much work it takes.

namespace {

constexpr double kU = 0x1p-53;
constexpr double kRootLimit = 0.0001;  // the double nearest to 10^-4, as in converge
constexpr double kEscapeLimit = 1e9;

// The careful bound's constants (see above); each is rounded up where it
// bounds.
constexpr double kT = 0x1p-6;
constexpr double kInvT = 1 / kT;
constexpr double kGrow = 1 + kT;
constexpr double kSplit = 1 + kInvT;
constexpr double kTau = 0x1p-10;
constexpr double kLambda = 1 + 0x1p-8;
constexpr double kSigma = 1 + 0x1p-30;
constexpr double kWiden = 1 + 0x1p-40;
constexpr double kSplitS = kInvT * (1 + 0x1p-7);
constexpr double kTauRatio = 72.0 / (900.0 * kU * kU * kGrow) * kWiden;
constexpr double kTauLimit = kTau * kTau / (900.0 * kU * kU * kGrow * kGrow) / kWiden;
constexpr double kPropagate = 36.0 * kLambda * kLambda * kGrow * kGrow * kGrow * kSigma;
constexpr double kRoundM = 0.427;
constexpr double kRoundQ = 0.405;
constexpr double kRound = kSplit * 28800.0 * kU * kU * kLambda * kLambda * kGrow * kGrow * kGrow * kSigma;
constexpr double kCapShare = 0x1p-22;
constexpr double kRootMargin = 0.006;
constexpr double kRootRound = 0x1p-90 * kRootLimit * kRootLimit;
constexpr double kEscapeMargin = 3.5e10;
constexpr double kEscapeRound = 0x1p-95 * kEscapeLimit * kEscapeLimit;

// The fast bound's constants.
constexpr double kFastCap = kGuardedFastReach / 2;        // the cap on d, and on g
constexpr double kFastUnit = kGuardedFastCap / kFastCap;  // d = D2 / kFastUnit
constexpr double kFastWiden = 0x1p-34;  // Delta / t, Delta = kGuardedFastCap
constexpr double kFastS = 0x1p-17;
constexpr double kFastPropagate = kPropagate;
constexpr double kFastRound = kSplit * 54288.0 * 6.02 * kU * kU * kLambda * kLambda * kGrow * kGrow * kSigma / kFastUnit;
constexpr double kFastMargin = 0x1p-24;
static_assert(kGuardedFastCap == 0x1p-40 && kFastWiden == kGuardedFastCap / kT, "the cap and its widening");
static_assert(kFastCap == 0x1p28 && kFastUnit == 0x1p-68, "the units of the derivation");
static_assert(kFastMargin > 0.05 * 0x1p-20 + 64 * kU * kRootLimit, "the root margin under the cap");
static_assert(kFastS > 4 * 0x1p-40 / (kTau * kTau) + (1 + 0x1p-7) * kFastWiden, "2^-17 covers tau and the widening");


// What became of a start point, as guarded_line reads it: its bit, or
// where it goes next.
constexpr double kToCareful = 2;
constexpr double kToExact = 3;

// The fast block's lane code.  A fast step gives each lane
//     code = (T + m) - g, or +0 where the bound is over its cap (or a NaN),
// with m = kFastMargin: below 0 (the sign bit set) where the lane goes on,
// above 2m where it has reached a root, and from 0 to 2m where it leaves
// for the careful bound.  A lane that leaves keeps the code of that step,
// with the bit of the parity ORed in (unless it is +0) as the exponent bit
// of 2.0: the codes of a left lane lie in [0, T + m], below 1, so that bit
// marks an odd step, and clearing it gives the code back.  The code is
// never a NaN: g is finite or its step's bound is not (see the fast bound's
// tests above), and then the code is +0.  A lane still running at the step
// limit holds kToExact, which no step gives.
constexpr double kFastGoOn = kRootLimit + kFastMargin;  // T + m
constexpr double kFastDecided = 2 * kFastMargin;        // 2m
constexpr double kOddStep = 2.0;
constexpr int64_t kOddBit = int64_t{1} << 62;  // its only bit
static_assert(__builtin_bit_cast(int64_t, kOddStep) == kOddBit, "2.0 is the one exponent bit");
static_assert(kFastGoOn < 0.5, "the codes of even steps lie below 1/2");

// The code of a left lane without its parity bit.
template <class L>
inline typename L::D fast_code(const typename L::D &r) {
    return (typename L::D)((typename L::I)r & ~kOddBit);
}

// One lane's code as guarded_line reads it.
inline double fast_result(double r) {
    if (r == kToExact) return kToExact;
    int64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    bits &= ~kOddBit;
    double c;
    std::memcpy(&c, &bits, sizeof c);
    if (!(c > kFastDecided)) return kToCareful;
    return r > 1 ? 1 : 0;
}

// One fast step of the lanes from the iterate (x, y), its squares xx, yy and
// the bound d (in units of kFastUnit), all replaced by the new ones; returns
// the lanes' codes with `parity` (0 or kOddStep) ORed in, the cap's last,
// since it waits for the new bound.
template <class L>
inline typename L::D fast_step(typename L::D &x, typename L::D &y, typename L::D &xx, typename L::D &yy,
                               typename L::D &d, const typename L::D &parity) {
    typedef typename L::D D;
    typedef typename L::I I;
    const D w = xx + yy;
    const DoubleStep<L> st = double_step<L>(x, y, xx, yy);
    const D s = L::fma(st.sx, st.sx, L::fma(st.sy, st.sy, D{} + kFastS));
    const D round = L::fma(D{} + kFastRound, s, D{} + kFastRound);  // kE (1 + s)
    const D grow = L::fma(D{} + kFastPropagate, w, D{} + kFastPropagate * kFastWiden);
    // grow d + kE is ready before s is, which leaves two operations after it
    const D nd = L::fma(st.inv, L::fma(s, L::fma(grow, d, D{} + kFastRound), D{} + kFastRound), round);
    const DoubleTests<L> t = double_tests<L>(st.x, st.y);
    // The cap holds g too, which keeps the iterate inside the escape circle.
    const D code = (D)((I)(kFastGoOn - t.g) | (I)parity);
    take_step<L>(x, y, xx, yy, st, t);
    d = nd;
    return L::clear(code, L::not_le(L::max(t.g, nd), D{} + kFastCap));
}

// One careful step of the lanes; on return `ok` is set where every test was
// decided and the bound still holds, `done` where a root or escape test
// held, `esc` where it was the escape test.
template <class L>
struct CarefulStep {
    typename L::M ok, done, esc;
};

template <class L>
inline CarefulStep<L> careful_step(typename L::D &x, typename L::D &y, typename L::D &xx, typename L::D &yy,
                                   typename L::D &d2) {
    typedef typename L::D D;
    const DoubleStep<L> st = double_step<L>(x, y, xx, yy);
    const D w = xx + yy;
    const D wv = L::fma(D{} + kInvT, d2, w);
    const D mv = 1.0 + wv;
    const D mi = (mv * mv) * st.inv;
    const D z2 = d2 * (wv * st.inv);
    const typename L::M tau_ok = L::le(L::fma(D{} + kTauRatio, z2, mi), D{} + kTauLimit);
    const D s = L::fma(st.sx, st.sx, L::fma(st.sy, st.sy, kSplitS * d2));
    const D nd2 = L::fma(D{} + kPropagate, s * z2,
                         kRound * (L::fma(D{} + kRoundM, mv, s) * (kRoundQ + mi)));
    const DoubleTests<L> t = double_tests<L>(st.x, st.y);
    const D hr = t.g - kRootLimit;
    const D he = t.w - kEscapeLimit;
    CarefulStep<L> r;
    r.ok = L::both(L::both(tau_ok, L::gt(hr * hr, L::fma(D{} + kRootMargin, nd2, D{} + kRootRound))),
                   L::both(L::gt(he * he, L::fma(D{} + kEscapeMargin, nd2, D{} + kEscapeRound)),
                           L::both(L::le(nd2, L::fma(D{} + kCapShare, t.w, D{} + kCapShare)),
                                   L::le(t.w, D{} + DBL_MAX))));
    r.esc = L::gt(t.w, D{} + kEscapeLimit);
    r.done = L::either(L::lt(t.g, D{} + kRootLimit), r.esc);
    take_step<L>(x, y, xx, yy, st, t);
    d2 = nd2;
    return r;
}

}  // namespace

#pragma GCC diagnostic pop
