// The Newton step and the root distance in plain double precision, as the
// vector kernels take them: the guarded kernel (which proves each result
// against the extended solver) and the unguarded anchor in bench/ (which
// only measures what such a step costs).  Written for any lane description
// of vector_lanes.h.
//
// The step is that of newton_step.h written for doubles:
//   e = xx - yy                           (xx, yy the rounded squares)
//   a = x ((e - 2yy) - 1/2) - 1/2         d = y ((e + 2xx) - 1/2)
//   b = 3e - 1/2                          c = (6x) y
//   q = b^2 + c^2,  inv = 1/q
//   sx = (ab + cd) inv,  sy = (db - ca) inv,  z' = z - (sx + i sy)
// with the multiply-adds fused where the lanes have FMA (guarded_bounds.h
// counts every rounding either way).  2yy and 2xx are exact, so e - 2yy
// and e + 2xx round once whether fused or not.
//
// The root distance g is the squared distance of the new iterate from the
// nearest of the roots 1 and -1/2 + i/2 sign(y):
//   g = min((x - 1)^2 + yy, (x + 1/2)^2 + (|y| - 1/2)^2)
// which the root tests compare with 0.0001.  Test 3 at (x, y) is test 2 at
// (x, -y), so |y| serves both complex roots.
#pragma once

#include <cstdint>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

template <class L>
struct DoubleStep {
    typename L::D sx, sy;  // f/f' as computed
    typename L::D inv;     // 1/q
    typename L::D x, y;    // the new iterate
};

template <class L>
inline DoubleStep<L> double_step(const typename L::D &x, const typename L::D &y, const typename L::D &xx,
                                 const typename L::D &yy) {
    typedef typename L::D D;
    const D half = D{} + 0.5, two = D{} + 2.0;
    const D e = xx - yy;
    const D a = L::fms(x, L::fnma(two, yy, e) - half, half);
    const D b = L::fms(D{} + 3.0, e, half);
    const D c = (6.0 * x) * y;
    const D d = y * (L::fma(two, xx, e) - half);
    const D q = L::fma(b, b, c * c);
    DoubleStep<L> s;
    s.inv = 1.0 / q;
    s.sx = L::fma(a, b, c * d) * s.inv;
    s.sy = L::fms(d, b, c * a) * s.inv;
    s.x = x - s.sx;
    s.y = y - s.sy;
    return s;
}

// The squares of the new iterate, its squared modulus and its root
// distance g.
template <class L>
struct DoubleTests {
    typename L::D xx, yy, w, g;
};

template <class L>
inline DoubleTests<L> double_tests(const typename L::D &x, const typename L::D &y) {
    typedef typename L::D D;
    typedef typename L::I I;
    DoubleTests<L> t;
    t.xx = x * x;
    t.yy = y * y;
    t.w = t.xx + t.yy;
    const D t1 = x - 1.0;
    const D t2 = x + 0.5;
    const D t3 = (D)((I)y & INT64_MAX) - 0.5;  // |y| - 1/2: bit casts, not conversions
    t.g = L::min(L::fma(t1, t1, t.yy), L::fma(t2, t2, t3 * t3));
    return t;
}

// The real parts of up to V x W start points of a block, lane k of vector v
// from xs[v W + k]; lanes past `count` hold 1 (the root 1, which settles at
// once) and are not in `real`.
template <class L, int V>
inline void load_lanes(const float *xs, int count, typename L::D *x, typename L::M *real) {
    for (int v = 0; v < V; ++v) {
        typename L::F fx;
        if (count >= (v + 1) * L::W) {
            std::memcpy(&fx, xs + v * L::W, sizeof fx);
        } else {
            for (int k = 0; k < L::W; ++k) fx[k] = v * L::W + k < count ? xs[v * L::W + k] : 1.0f;
        }
        x[v] = __builtin_convertvector(fx, typename L::D);
        real[v] = L::first_lanes(count - v * L::W);
    }
}

// Moves the iterate and its squares to the new iterate.
template <class L>
inline void take_step(typename L::D &x, typename L::D &y, typename L::D &xx, typename L::D &yy,
                      const DoubleStep<L> &st, const DoubleTests<L> &t) {
    x = st.x;
    y = st.y;
    xx = t.xx;
    yy = t.yy;
}

// The start of a block at height y0: each vector's real parts, imaginary
// parts and their squares.
template <class L, int V>
inline void start_block(const float *xs, double y0, int count, typename L::D *x, typename L::D *y,
                        typename L::D *xx, typename L::D *yy, typename L::M *real) {
    load_lanes<L, V>(xs, count, x, real);
    for (int v = 0; v < V; ++v) {
        y[v] = typename L::D{} + y0;
        xx[v] = x[v] * x[v];
        yy[v] = y[v] * y[v];
    }
}

// Steps the V vectors of a block together: step(v, parity) takes vector v
// one step further (parity is 1 on odd steps, 0 on even ones) and updates
// alive[v], until no lane is alive (true) or `limit` steps are taken
// (false).
template <class L, int V, class Step>
inline bool run_block(const typename L::M *alive, long limit, Step step) {
    typename L::D parity = typename L::D{} + 1.0;
    for (long steps = 1;; ++steps) {
#pragma GCC unroll 4
        for (int v = 0; v < V; ++v) step(v, parity);
        typename L::M any = alive[0];
        for (int v = 1; v < V; ++v) any = L::either(any, alive[v]);
        if (!L::any(any)) return true;
        if (steps >= limit) return false;
        parity = 1.0 - parity;
    }
}

// A lane's result while it runs: any number with its sign bit set would do,
// since only the sign is read.
constexpr double kRunning = -1.0;

// The squares a block's step starts from: the carried xx and yy, which the
// step replaces, or where L::kSignHeld the same values formed afresh, which
// is what frees the registers there (see run_lanes).
template <class L>
struct StepSquares {
    typename L::D fresh_xx, fresh_yy;
    typename L::D &xx, &yy;
    StepSquares(const typename L::D &x, const typename L::D &y, typename L::D &carried_xx,
                typename L::D &carried_yy)
        : fresh_xx(x * x), fresh_yy(y * y), xx(L::kSignHeld ? fresh_xx : carried_xx),
          yy(L::kSignHeld ? fresh_yy : carried_yy) {}
    StepSquares(const StepSquares &) = delete;
};

// Steps the V vectors of a block together, as run_block does, each lane's
// result in res: kRunning (or any value with the sign bit set) while the
// lane runs, then the result it left with.  step(v, parity) takes vector v
// one step further (parity `odd` on odd steps, 0 on even ones) and returns
// a signed result: one with its sign bit set (below 0, or a NaN with that
// bit) where the lane goes on, the result it leaves with elsewhere.  Lanes
// that had already left keep their results.  Returns
// true when no lane runs; after `limit` steps, gives the lanes still running
// `at_limit` and returns false.
//
// Where L::kSignHeld, the running state is the sign of the result itself
// and needs no mask: a block of two AVX2 vectors then keeps its iterates,
// bounds and results in the 16 registers, which makes it faster than a
// block of three, or of two with masks.  Elsewhere a mask follows it.
template <class L, int V, class Step>
inline bool run_lanes(typename L::D *res, long limit, double at_limit, Step step, double odd = 1.0) {
    typedef typename L::D D;
    typedef typename L::I I;
    typedef typename L::M M;
    M alive[V];
    if constexpr (!L::kSignHeld)
        for (int v = 0; v < V; ++v) alive[v] = L::sign_mask(res[v]);
    D parity = D{} + odd;
    for (long steps = 1;; ++steps) {
        bool any;
        if constexpr (L::kSignHeld) {
            I running{};
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v) {
                res[v] = L::select_by_sign(res[v], step(v, parity), res[v]);
                running |= (I)res[v];
            }
            any = L::any_sign((D)running);
        } else {
            M running = M{};
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v) {
                const D r = step(v, parity);
                res[v] = L::select(alive[v], r, res[v]);
                alive[v] = L::both(alive[v], L::sign_mask(r));
                running = L::either(running, alive[v]);
            }
            any = L::any(running);
        }
        if (!any) return true;
        if (steps >= limit) break;
        parity = odd - parity;
    }
    for (int v = 0; v < V; ++v) {
        if constexpr (L::kSignHeld)
            res[v] = L::select_by_sign(res[v], typename L::D{} + at_limit, res[v]);
        else
            res[v] = L::select(alive[v], typename L::D{} + at_limit, res[v]);
    }
    return false;
}

// The first `count` (up to V x W) lane results of a block, in order.
template <class L, int V>
inline void store_lanes(const typename L::D *res, int count, double *out) {
    for (int v = 0; v < V; ++v) {
        if (count >= (v + 1) * L::W) {
            std::memcpy(out + v * L::W, &res[v], sizeof res[v]);
        } else {
            for (int k = 0; k < L::W && v * L::W + k < count; ++k) out[v * L::W + k] = res[v][k];
        }
    }
}

// Byte k of kSpreadBits[m] is bit k of m: eight lanes' bits as bytes 0 or 1.
struct SpreadBits {
    uint64_t of[256];
    constexpr SpreadBits() : of() {
        for (int m = 0; m < 256; ++m)
            for (int k = 0; k < 8; ++k) of[m] |= static_cast<uint64_t>((m >> k) & 1) << (8 * k);
    }
};
constexpr SpreadBits kSpreadBits;

// The bits of the first `count` (up to V x W) lanes of a block: 1 where a
// lane's result is above 1/2, 0 where it is below.
template <class L, int V>
inline void store_bits(const typename L::D *res, int count, uint8_t *bits) {
    static_assert(L::W <= 8, "a vector's bits fit one table entry");
    for (int v = 0; v < V; ++v) {
        if (count >= (v + 1) * L::W) {
            // Little-endian: the first W bytes of the entry, lane 0 first.
            const uint64_t bytes = kSpreadBits.of[L::bits(L::gt(res[v], typename L::D{} + 0.5))];
            std::memcpy(bits + v * L::W, &bytes, L::W);
        } else {
            for (int k = 0; k < L::W && v * L::W + k < count; ++k) bits[v * L::W + k] = res[v][k] > 0.5;
        }
    }
}

#pragma GCC diagnostic pop
