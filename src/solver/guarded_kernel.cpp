#include "solver/guarded_kernel.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "solver/newton.h"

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
// The kernel requires (test tau_ok, squared and widened below)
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
//     eps^2 <= 64u^2 (2.25 m + 182.25 Su^2 + (192 m^3 + 450 m^2 Su^2) / Pl^2)
//           <= 28800 u^2 (0.427 m + Su^2)(0.405 + m^2 / Pl^2).
//
// What the kernel evaluates, from w = xx + yy (so (1 + t) w + (1 + 1/t) D2
// = (1 + t) wv bounds Zu^2) and the computed sx, sy:
//
//     wv = w + D2 / t,  mv = 1 + wv,  mi = mv^2 inv,  z2 = D2 wv inv
//     s  = sx^2 + sy^2 + (1 + 2^-7) D2 / t     (Su^2 <= lambda (1 + t) s)
//     tau_ok:  900u^2 (1 + t)^2 mi + 72 (1 + t) z2 <= tau^2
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

namespace {

constexpr double kU = 0x1p-53;
constexpr double kRootLimit = 0.0001;  // the double nearest to 10^-4, as in converge
constexpr double kEscapeLimit = 1e9;

// The bound's constants (see above); each is rounded up where it bounds.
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

template <int W>
struct Lanes {
    typedef double D __attribute__((vector_size(8 * W)));
    typedef int64_t I __attribute__((vector_size(8 * W)));
    typedef float F __attribute__((vector_size(4 * W)));
};

// One guarded step of W lanes from the iterate (x, y), its computed squares
// xx, yy and the bound d2.  On return `ok` is all ones where every test was
// decided and the bound still holds, `done` where a root or escape test
// held, `esc` where it was the escape test.
template <class D, class I>
__attribute__((always_inline)) inline void step_lanes(D &x, D &y, D &xx, D &yy, D &d2, I &ok, I &done, I &esc) {
    const D e = xx - yy;
    const D w = xx + yy;
    const D a = x * ((e - (yy + yy)) - 0.5) - 0.5;
    const D b = 3.0 * e - 0.5;
    const D c = (6.0 * x) * y;
    const D d = y * ((e + (xx + xx)) - 0.5);
    const D q = b * b + c * c;
    const D inv = 1.0 / q;
    const D sx = (a * b + c * d) * inv;
    const D sy = (d * b - c * a) * inv;
    const D nx = x - sx;
    const D ny = y - sy;

    const D wv = w + kInvT * d2;
    const D mv = 1.0 + wv;
    const D mi = (mv * mv) * inv;
    const D z2 = d2 * (wv * inv);
    const I tau_ok = mi + kTauRatio * z2 <= kTauLimit;
    const D s = (sx * sx + sy * sy) + kSplitS * d2;
    const D nd2 = kPropagate * (s * z2) + kRound * ((kRoundM * mv + s) * (kRoundQ + mi));

    const D nxx = nx * nx;
    const D nyy = ny * ny;
    const D nw = nxx + nyy;
    const D t1 = nx - 1.0;
    const D g1 = t1 * t1 + nyy;
    const D t2 = nx + 0.5;
    const D t3 = (D)((I)ny & INT64_MAX) - 0.5;  // |ny| - 0.5: bit casts, not conversions
    const D g23 = t2 * t2 + t3 * t3;
    const D g = g1 < g23 ? g1 : g23;

    const D hr = g - kRootLimit;
    const D he = nw - kEscapeLimit;
    ok = tau_ok & (hr * hr > kRootMargin * nd2 + kRootRound) & (he * he > kEscapeMargin * nd2 + kEscapeRound) &
         (nd2 <= kCapShare * (1.0 + nw)) & (nw <= DBL_MAX);
    esc = nw > kEscapeLimit;
    done = (g < kRootLimit) | esc;

    x = nx;
    y = ny;
    xx = nxx;
    yy = nyy;
    d2 = nd2;
}

uint8_t exact_bit(float x, float y) {
    int16_t rac, n;
    converge(x, y, rac, n);
    return static_cast<uint8_t>(pixel_bit(rac, n));
}

constexpr int64_t kToExact = 2;

// V x W consecutive start points of a line (fewer at its end), stepped
// together until every one has left.  Neighbouring pixels take nearly the
// same number of steps (on the poster's lines more than nine lane steps in
// ten do work), so a lane that leaves early simply waits, parked on the root
// 1, a fixed point, where nothing can overflow or underflow.
template <int W, int V>
__attribute__((always_inline)) inline void guarded_block(const float *xs, double y0, int count, uint8_t *bits,
                                                         uint64_t &fallbacks) {
    typedef typename Lanes<W>::D D;
    typedef typename Lanes<W>::I I;
    const D zero = {};
    const I none = {};
    D x[V], y[V], xx[V], yy[V], d2[V];
    I alive[V], result[V];  // result, once a lane has left: its bit, or kToExact
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
        typename Lanes<W>::F fx;
        I lanes;
        for (int k = 0; k < W; ++k) {
            const bool real = v * W + k < count;
            fx[k] = real ? xs[v * W + k] : 1.0f;
            lanes[k] = real ? -1 : 0;
        }
        x[v] = __builtin_convertvector(fx, D);
        y[v] = zero + y0;
        const I finite = x[v] - x[v] == 0.0;  // false for infinities and NaN
        xx[v] = x[v] * x[v];
        yy[v] = y[v] * y[v];
        d2[v] = zero;
        alive[v] = lanes & finite;
        result[v] = lanes & ~finite & kToExact;
    }
    for (long steps = 1;; ++steps) {
        const I parity = none + (steps & 1);
        const I at_limit = none - (steps >= kGuardedStepLimit ? 1 : 0);
        I any = none;
#pragma GCC unroll 8
        for (int v = 0; v < V; ++v) {
            I ok, done, esc;
            step_lanes(x[v], y[v], xx[v], yy[v], d2[v], ok, done, esc);
            const I leave = alive[v] & (~ok | done | at_limit);
            result[v] |= leave & (ok & done ? (esc | parity) & 1 : kToExact);
            alive[v] &= ~leave;
            x[v] = alive[v] ? x[v] : 1.0;
            y[v] = alive[v] ? y[v] : 0.0;
            xx[v] = alive[v] ? xx[v] : 1.0;
            yy[v] = alive[v] ? yy[v] : 0.0;
            d2[v] = alive[v] ? d2[v] : 0.0;
            any |= alive[v];
        }
        int64_t running = 0;
        for (int k = 0; k < W; ++k) running |= any[k];
        if (!running) break;
    }
    for (int v = 0; v < V; ++v)
        for (int k = 0; k < W && v * W + k < count; ++k) {
            const int index = v * W + k;
            if (result[v][k] == kToExact) {
                bits[index] = exact_bit(xs[index], static_cast<float>(y0));
                ++fallbacks;
            } else {
                bits[index] = static_cast<uint8_t>(result[v][k]);
            }
        }
}

template <int W, int V>
__attribute__((always_inline)) inline void guarded_line(const float *xs, float y0, int count, uint8_t *bits,
                                                        KernelStats *stats) {
    uint64_t fallbacks = 0;
    if (!std::isfinite(y0)) {
        for (int k = 0; k < count; ++k) bits[k] = exact_bit(xs[k], y0);
        fallbacks = static_cast<uint64_t>(count > 0 ? count : 0);
    } else {
        for (int first = 0; first < count; first += W * V)
            guarded_block<W, V>(xs + first, y0, count - first, bits + first, fallbacks);
    }
    if (stats) {
        stats->points += static_cast<uint64_t>(count > 0 ? count : 0);
        stats->fallbacks += fallbacks;
    }
}

}  // namespace

__attribute__((target("avx2"))) void line_bits_guarded_avx2(const float *xs, float y, int count, uint8_t *bits,
                                                            KernelStats *stats) {
    guarded_line<4, 3>(xs, y, count, bits, stats);
}

void line_bits_guarded_portable(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    guarded_line<2, 3>(xs, y, count, bits, stats);
}

GuardedStep guarded_step(double x, double y, double d2) {
    typedef Lanes<2>::D D;
    typedef Lanes<2>::I I;
    D vx = {x, x}, vy = {y, y}, vd2 = {d2, d2};
    D vxx = vx * vx, vyy = vy * vy;
    I ok, done, esc;
    step_lanes(vx, vy, vxx, vyy, vd2, ok, done, esc);
    GuardedStep r;
    r.x = vx[0];
    r.y = vy[0];
    r.d2 = vd2[0];
    r.decided = ok[0] != 0;
    r.done = done[0] != 0;
    r.escaped = esc[0] != 0;
    return r;
}

bool guarded_have_avx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}

void line_bits_guarded(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    static const LineKernel kernel = guarded_have_avx2() ? line_bits_guarded_avx2 : line_bits_guarded_portable;
    kernel(xs, y, count, bits, stats);
}
