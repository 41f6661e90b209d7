#include "solver/newton_lanes.h"

#include <cstring>

#include "solver/newton.h"
#include "solver/newton_step.h"

namespace {

// Where the lanes draw their start points from: xs[k], ys[k * ystride].
struct Source {
    const float *xs;
    const float *ys;
    int ystride;
    int count;
    int next;
};

// The working state of L points in flight, between the two halves of a
// step: the iterate and the terms of lines 1 to 6 computed from it.
// index[l] is the start point's position in the source.
template <int L>
struct Lanes {
    double x[L], y[L];
    double a[L], b[L], c[L], d[L], q[L];
    long steps[L];
    int index[L];

    void set_terms(int l) {
        const NewtonTerms t = newton_terms(x[l], y[l]);
        a[l] = t.a;
        b[l] = t.b;
        c[l] = t.c;
        d[l] = t.d;
        q[l] = t.q;
    }
    void update(int l) { newton_update(x[l], y[l], NewtonTerms{a[l], b[l], c[l], d[l], q[l]}); }
};

// Writes the pixel bit of each finished point.
struct BitSink {
    uint8_t *bits;
    void operator()(int k, int16_t rac, int16_t n) const { bits[k] = static_cast<uint8_t>(pixel_bit(rac, n)); }
};

// Writes the root number and step count of each finished point.
struct OutcomeSink {
    int16_t *rac;
    int16_t *n;
    void operator()(int k, int16_t r, int16_t steps) const {
        rac[k] = r;
        n[k] = steps;
    }
};

template <int L>
inline void load(Lanes<L> &s, int l, Source &src) {
    const int k = src.next++;
    s.x[l] = src.xs[k];
    s.y[l] = src.ys[static_cast<long>(k) * src.ystride];
    s.steps[l] = 0;
    s.index[l] = k;
    s.set_terms(l);
}

// The bit pattern of a double.  For two doubles of the same sign, the order
// of their patterns read as unsigned integers is the order of their values
// (the reverse order for negative ones), so a range test on patterns is the
// same test on values, done in the integer units, which the x87 code leaves
// idle.
inline uint64_t bits_of(double v) {
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
}

// lo < u < hi, for lo < hi.
inline bool between(uint64_t u, uint64_t lo, uint64_t hi) { return u - lo - 1 < hi - lo - 1; }

// Which of the four tests of `converge` can hold for the iterate (x, y):
// 0 none, 1 to 3 only that root's test, 4 only the escape test.  Every test
// that this rules out is skipped; the one it names is made exactly.
//
// Why the tests ruled out cannot hold.  Each rounding in them (the extended
// result of an operation, and the double at a `sqr` argument) is monotone
// and moves a value by a relative 2^-53 at most, a square is never rounded
// below 0, and a sum of terms >= 0 never below its largest term less a
// relative 2^-63.
//   - Escape, x*x + y*y > 1e9, needs |x| >= 22000 or |y| >= 22000 (or a
//     NaN): below both, the sum is < 2 * 22000^2 = 9.68e8 exactly and
//     < 9.68e8 * (1 + 2^-62) rounded.
//   - A root test needs the iterate in the square of half side 0.0101
//     around that root: outside it, |x - xr| >= 0.0101 or |y - yr| >= 0.0101
//     up to the 2^-52 by which the bounds below differ from their decimals,
//     so one term of the sum, a square, is at least 1.02e-4 and the rounded
//     sum is not < 0.0001.
// The squares lie more than 0.97 apart and far inside the escape bound, so
// at most one test remains; in the squares of roots 2 and 3 the sign of y
// tells which.
// The margins, 2 % of 0.0001 and 3 % of 1e9, exceed every rounding involved
// by more than ten orders of magnitude.  A NaN's magnitude pattern lies
// above that of every finite double, so a NaN leaves the escape test, which
// does not hold for it.
inline int possible_test(double x, double y) {
    const uint64_t sign = uint64_t{1} << 63;
    const uint64_t bx = bits_of(x), by = bits_of(y), ax = bx & ~sign, ay = by & ~sign;
    // Plain int flags combined without branches.
    const int escape = int{ax >= bits_of(22000.0)} | int{ay >= bits_of(22000.0)};
    const int root1 = int{between(bx, bits_of(0.9899), bits_of(1.0101))} & int{ay < bits_of(0.0101)};
    const int root23 =
        int{between(bx, bits_of(-0.4899), bits_of(-0.5101))} & int{between(ay, bits_of(0.4899), bits_of(0.5101))};
    if (__builtin_expect(!(escape | root1 | root23), 1)) return 0;
    return escape ? 4 : root1 ? 1 : by & sign ? 3 : 2;
}

template <int L, class Sink>
void run(Lanes<L> s, Source &src, const Sink &sink);

// Goes on with the lanes of `s` other than `gone`, as K = L - 1 lanes.
template <int L, class Sink>
void run_without(const Lanes<L> &s, int gone, Source &src, const Sink &sink) {
    if constexpr (L > 1) {
        Lanes<L - 1> t;
        for (int l = 0, k = 0; l < L; ++l) {
            if (l == gone) continue;
            t.x[k] = s.x[l];
            t.y[k] = s.y[l];
            t.a[k] = s.a[l];
            t.b[k] = s.b[l];
            t.c[k] = s.c[l];
            t.d[k] = s.d[l];
            t.q[k] = s.q[l];
            t.steps[k] = s.steps[l];
            t.index[k] = s.index[l];
            ++k;
        }
        run<L - 1>(t, src, sink);
    }
}

// Steps L lanes, each ready for the second half of its step, until one of
// them finishes its point when no start point is left; then goes on with
// the others.
//
// Lanes are handled in turn, each from the end of its step to the middle of
// the next: its new iterate (lines 7 and 8), the tests, and lines 1 to 6
// again.  The next
// lane's work thus does not wait on this lane's divisions, and the unit
// always has independent chains at hand.
template <int L, class Sink>
void run(Lanes<L> s, Source &src, const Sink &sink) {
    for (;;) {
#pragma GCC unroll 8
        for (int l = 0; l < L; ++l) {
            s.update(l);
            ++s.steps[l];
            const int which = possible_test(s.x[l], s.y[l]);
            if (__builtin_expect((which != 0) | (s.steps[l] >= kMaxNewtonSteps), 0)) {
                const int16_t outcome = newton_test(which, s.x[l], s.y[l]) ? static_cast<int16_t>(which) : 0;
                if (outcome != 0 || s.steps[l] >= kMaxNewtonSteps) {
                    // No outcome within the bound counts as an escape.  n
                    // counts in 16 bits: the step count modulo 2^16.
                    sink(s.index[l], outcome != 0 ? outcome : int16_t{4},
                         static_cast<int16_t>(static_cast<uint16_t>(s.steps[l])));
                    if (src.next >= src.count) {
                        run_without(s, l, src, sink);
                        return;
                    }
                    load(s, l, src);
                    continue;
                }
            }
            s.set_terms(l);
        }
    }
}

template <int L, class Sink>
void start(Source &src, const Sink &sink) {
    if constexpr (L > 1) {
        if (src.count - src.next < L) {
            start<L - 1>(src, sink);
            return;
        }
    }
    Lanes<L> s;
    for (int l = 0; l < L; ++l) load(s, l, src);
    run<L>(s, src, sink);
}

template <class Sink>
void start_with(int lanes, Source &src, const Sink &sink) {
    switch (lanes <= 1 ? 1 : lanes >= kMaxNewtonLanes ? kMaxNewtonLanes : lanes) {
    case 1: start<1>(src, sink); break;
    case 2: start<2>(src, sink); break;
    case 3: start<3>(src, sink); break;
    case 4: start<4>(src, sink); break;
    case 5: start<5>(src, sink); break;
    case 6: start<6>(src, sink); break;
    case 7: start<7>(src, sink); break;
    default: start<8>(src, sink); break;
    }
}

static_assert(kMaxNewtonLanes == 8, "start_with lists every lane count");

}  // namespace

void line_bits_lanes(int lanes, const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    if (count > 0) {
        Source src{xs, &y, 0, count, 0};
        start_with(lanes, src, BitSink{bits});
    }
    if (stats && count > 0) stats->points += static_cast<uint64_t>(count);
}

void line_bits_interleaved(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    if (count > 0) {
        Source src{xs, &y, 0, count, 0};
        start<kNewtonLanes>(src, BitSink{bits});
    }
    if (stats && count > 0) stats->points += static_cast<uint64_t>(count);
}

void converge_points(const float *xs, const float *ys, int count, int16_t *rac, int16_t *n, int lanes) {
    if (count <= 0) return;
    Source src{xs, ys, 1, count, 0};
    start_with(lanes, src, OutcomeSink{rac, n});
}
