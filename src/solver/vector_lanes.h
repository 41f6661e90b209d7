// Vectors of doubles for the double-precision kernels, one description per
// instruction set.
//
// A kernel is written once, as a template over one of these structs: plain
// arithmetic on the vector types (+ - * / of GCC's vector extensions), and
// the few operations below for the rest - a fused multiply-add, min and max,
// comparisons giving a lane mask, mask logic, selection by mask and the test
// for any lane still set.  Each operation carries its instruction set as a
// target attribute, and an entry function with the same target flattens the
// kernel into itself, so no global compiler flag is needed; the caller checks
// the processor before it enters (guarded_kernel.h).
//
// What a kernel may rely on, on every instruction set:
//   - fma(a, b, c) is a*b + c, fms(a, b, c) a*b - c and fnma(a, b, c)
//     c - a*b, each rounded once where kFused, else with a*b rounded first
//     (SSE2 has no fused multiply-add);
//   - min(a, b) and max(a, b) give b when either is a NaN (the x86 rule);
//   - a comparison is false in a lane holding a NaN, except not_le(a, b),
//     "not a <= b", which is true there;
//   - select(m, a, b) takes a where m is set, b elsewhere;
//   - clear(a, m) is +0 where m is set, a elsewhere: logic, where select
//     would blend;
//   - where kSignHeld (below), select_by_sign(r, a, b) takes a where the
//     sign bit of r is set, b elsewhere, and any_sign(r) tells whether any
//     lane of r has it set; elsewhere sign_mask(r) is the mask of those
//     lanes.  Each lane of r is +0 or above, below 0, or a NaN (not -0);
//     a NaN with its sign bit set reads as set, one without it either way;
//   - bits(m) has bit k set where lane k of m is.
//
// kSignHeld says whether a block holds each lane's running state in the
// sign of its result (double_step.h, run_lanes), which saves registers
// where they are scarce and a blend by the sign costs nothing (AVX2), or in
// a mask of its own, set from sign_mask(r).
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Vectors pass by value between these functions and the kernels flattened
// into one entry; GCC's note that such passing differs between instruction
// sets concerns only calls across object files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// SSE2, which every x86-64 processor has: two lanes, no fused multiply-add.
struct Sse2Lanes {
    static constexpr int W = 2;
    static constexpr bool kFused = false;
    static constexpr bool kSignHeld = false;
    typedef double D __attribute__((vector_size(16)));
    typedef int64_t I __attribute__((vector_size(16)));
    typedef float F __attribute__((vector_size(8)));
    typedef I M;  // all ones in a set lane

    static D fma(D a, D b, D c) { return a * b + c; }
    static D fms(D a, D b, D c) { return a * b - c; }
    static D fnma(D a, D b, D c) { return c - a * b; }
    static D min(D a, D b) { return (D)_mm_min_pd((__m128d)a, (__m128d)b); }
    static D max(D a, D b) { return (D)_mm_max_pd((__m128d)a, (__m128d)b); }
    static M lt(D a, D b) { return a < b; }
    static M le(D a, D b) { return a <= b; }
    static M gt(D a, D b) { return a > b; }
    static M not_le(D a, D b) { return (M)_mm_cmpnle_pd((__m128d)a, (__m128d)b); }
    static M both(M a, M b) { return a & b; }
    static M either(M a, M b) { return a | b; }
    static M but_not(M a, M b) { return a & ~b; }
    static D select(M m, D a, D b) { return (D)(((I)a & m) | ((I)b & ~m)); }
    static D clear(D a, M m) { return (D)((I)a & ~m); }
    static bool any(M m) { return _mm_movemask_pd((__m128d)m) != 0; }
    static unsigned bits(M m) { return static_cast<unsigned>(_mm_movemask_pd((__m128d)m)); }
    // "Not r >= 0" is "the sign bit set" for every value the contract
    // allows.
    static M sign_mask(D r) { return (M)_mm_cmpnge_pd((__m128d)r, _mm_setzero_pd()); }
    static M first_lanes(int n) { return (I){0, 1} < n; }
    static bool lane(M m, int k) { return m[k] != 0; }
};

// AVX2 with FMA3 (every processor here that has one has the other): four
// lanes.
struct Avx2Lanes {
    static constexpr int W = 4;
    static constexpr bool kFused = true;
    static constexpr bool kSignHeld = true;
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t I __attribute__((vector_size(32)));
    typedef float F __attribute__((vector_size(16)));
    typedef I M;

    __attribute__((target("avx2,fma"))) static D fma(D a, D b, D c) {
        return (D)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
    }
    __attribute__((target("avx2,fma"))) static D fms(D a, D b, D c) {
        return (D)_mm256_fmsub_pd((__m256d)a, (__m256d)b, (__m256d)c);
    }
    __attribute__((target("avx2,fma"))) static D fnma(D a, D b, D c) {
        return (D)_mm256_fnmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
    }
    __attribute__((target("avx2,fma"))) static D min(D a, D b) {
        return (D)_mm256_min_pd((__m256d)a, (__m256d)b);
    }
    __attribute__((target("avx2,fma"))) static D max(D a, D b) {
        return (D)_mm256_max_pd((__m256d)a, (__m256d)b);
    }
    __attribute__((target("avx2,fma"))) static M lt(D a, D b) { return a < b; }
    __attribute__((target("avx2,fma"))) static M le(D a, D b) { return a <= b; }
    __attribute__((target("avx2,fma"))) static M gt(D a, D b) { return a > b; }
    __attribute__((target("avx2,fma"))) static M not_le(D a, D b) {
        return (M)_mm256_cmp_pd((__m256d)a, (__m256d)b, _CMP_NLE_UQ);
    }
    __attribute__((target("avx2,fma"))) static M both(M a, M b) { return a & b; }
    __attribute__((target("avx2,fma"))) static M either(M a, M b) { return a | b; }
    __attribute__((target("avx2,fma"))) static M but_not(M a, M b) { return a & ~b; }
    // blendv takes each lane's sign bit, which a mask lane sets or clears
    // with all its bits.
    __attribute__((target("avx2,fma"))) static D select(M m, D a, D b) {
        return (D)_mm256_blendv_pd((__m256d)b, (__m256d)a, (__m256d)m);
    }
    __attribute__((target("avx2,fma"))) static D clear(D a, M m) { return (D)((I)a & ~m); }
    __attribute__((target("avx2,fma"))) static bool any(M m) { return _mm256_movemask_pd((__m256d)m) != 0; }
    __attribute__((target("avx2,fma"))) static unsigned bits(M m) {
        return static_cast<unsigned>(_mm256_movemask_pd((__m256d)m));
    }
    __attribute__((target("avx2,fma"))) static D select_by_sign(D r, D a, D b) {
        return (D)_mm256_blendv_pd((__m256d)b, (__m256d)a, (__m256d)r);
    }
    __attribute__((target("avx2,fma"))) static bool any_sign(D r) { return _mm256_movemask_pd((__m256d)r) != 0; }
    __attribute__((target("avx2,fma"))) static M first_lanes(int n) { return (I){0, 1, 2, 3} < n; }
    __attribute__((target("avx2,fma"))) static bool lane(M m, int k) { return m[k] != 0; }
};

// Eight lanes in pairs of AVX2 vectors: the lane logic of the AVX-512 path
// (eight lanes a vector, eight-lane blocks) on a processor without AVX-512,
// so that it can be tested there.  Not a path of its own.
struct Avx2PairLanes {
    static constexpr int W = 8;
    static constexpr bool kFused = true;
    static constexpr bool kSignHeld = false;  // as the AVX-512 path
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t I __attribute__((vector_size(64)));
    typedef float F __attribute__((vector_size(32)));
    typedef I M;

    struct Halves {
        __m256d lo, hi;
    };
    __attribute__((target("avx2,fma"))) static Halves split(const D &v) {
        Halves h;
        std::memcpy(&h, &v, sizeof h);
        return h;
    }
    __attribute__((target("avx2,fma"))) static D join(Halves h) {
        D v;
        std::memcpy(&v, &h, sizeof v);
        return v;
    }
    __attribute__((target("avx2,fma"))) static D fma(const D &a, const D &b, const D &c) {
        const Halves x = split(a), y = split(b), z = split(c);
        return join({_mm256_fmadd_pd(x.lo, y.lo, z.lo), _mm256_fmadd_pd(x.hi, y.hi, z.hi)});
    }
    __attribute__((target("avx2,fma"))) static D fms(const D &a, const D &b, const D &c) {
        const Halves x = split(a), y = split(b), z = split(c);
        return join({_mm256_fmsub_pd(x.lo, y.lo, z.lo), _mm256_fmsub_pd(x.hi, y.hi, z.hi)});
    }
    __attribute__((target("avx2,fma"))) static D fnma(const D &a, const D &b, const D &c) {
        const Halves x = split(a), y = split(b), z = split(c);
        return join({_mm256_fnmadd_pd(x.lo, y.lo, z.lo), _mm256_fnmadd_pd(x.hi, y.hi, z.hi)});
    }
    __attribute__((target("avx2,fma"))) static D min(const D &a, const D &b) {
        const Halves x = split(a), y = split(b);
        return join({_mm256_min_pd(x.lo, y.lo), _mm256_min_pd(x.hi, y.hi)});
    }
    __attribute__((target("avx2,fma"))) static D max(const D &a, const D &b) {
        const Halves x = split(a), y = split(b);
        return join({_mm256_max_pd(x.lo, y.lo), _mm256_max_pd(x.hi, y.hi)});
    }
    __attribute__((target("avx2,fma"))) static M lt(const D &a, const D &b) { return a < b; }
    __attribute__((target("avx2,fma"))) static M le(const D &a, const D &b) { return a <= b; }
    __attribute__((target("avx2,fma"))) static M gt(const D &a, const D &b) { return a > b; }
    __attribute__((target("avx2,fma"))) static M not_le(const D &a, const D &b) {
        const Halves x = split(a), y = split(b);
        return (M)join({_mm256_cmp_pd(x.lo, y.lo, _CMP_NLE_UQ), _mm256_cmp_pd(x.hi, y.hi, _CMP_NLE_UQ)});
    }
    __attribute__((target("avx2,fma"))) static M both(const M &a, const M &b) { return a & b; }
    __attribute__((target("avx2,fma"))) static M either(const M &a, const M &b) { return a | b; }
    __attribute__((target("avx2,fma"))) static M but_not(const M &a, const M &b) { return a & ~b; }
    __attribute__((target("avx2,fma"))) static D select(const M &m, const D &a, const D &b) {
        const Halves x = split(a), y = split(b), z = split((D)m);
        return join({_mm256_blendv_pd(y.lo, x.lo, z.lo), _mm256_blendv_pd(y.hi, x.hi, z.hi)});
    }
    __attribute__((target("avx2,fma"))) static D clear(const D &a, const M &m) { return (D)((I)a & ~m); }
    __attribute__((target("avx2,fma"))) static bool any(const M &m) {
        const Halves h = split((D)m);
        return _mm256_movemask_pd(_mm256_or_pd(h.lo, h.hi)) != 0;
    }
    __attribute__((target("avx2,fma"))) static unsigned bits(const M &m) {
        const Halves h = split((D)m);
        return static_cast<unsigned>(_mm256_movemask_pd(h.lo) | _mm256_movemask_pd(h.hi) << 4);
    }
    __attribute__((target("avx2,fma"))) static M sign_mask(const D &r) { return (I)r < 0; }
    __attribute__((target("avx2,fma"))) static M first_lanes(int n) { return (I){0, 1, 2, 3, 4, 5, 6, 7} < n; }
    __attribute__((target("avx2,fma"))) static bool lane(const M &m, int k) { return m[k] != 0; }
};

// AVX-512F: eight lanes, lane masks in mask registers (no blends).
struct Avx512Lanes {
    static constexpr int W = 8;
    static constexpr bool kFused = true;
    static constexpr bool kSignHeld = false;  // 32 registers, and masks of their own
    typedef double D __attribute__((vector_size(64)));
    typedef int64_t I __attribute__((vector_size(64)));
    typedef float F __attribute__((vector_size(32)));
    typedef __mmask8 M;  // bit k for lane k

    __attribute__((target("avx512f"))) static D fma(D a, D b, D c) {
        return (D)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
    }
    __attribute__((target("avx512f"))) static D fms(D a, D b, D c) {
        return (D)_mm512_fmsub_pd((__m512d)a, (__m512d)b, (__m512d)c);
    }
    __attribute__((target("avx512f"))) static D fnma(D a, D b, D c) {
        return (D)_mm512_fnmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
    }
    // The masked forms, all lanes set: the plain ones start from an
    // undefined vector that GCC 12 takes for an uninitialised one.
    __attribute__((target("avx512f"))) static D min(D a, D b) {
        return (D)_mm512_mask_min_pd((__m512d)b, 0xff, (__m512d)a, (__m512d)b);
    }
    __attribute__((target("avx512f"))) static D max(D a, D b) {
        return (D)_mm512_mask_max_pd((__m512d)b, 0xff, (__m512d)a, (__m512d)b);
    }
    __attribute__((target("avx512f"))) static M lt(D a, D b) {
        return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_LT_OQ);
    }
    __attribute__((target("avx512f"))) static M le(D a, D b) {
        return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_LE_OQ);
    }
    __attribute__((target("avx512f"))) static M gt(D a, D b) {
        return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_GT_OQ);
    }
    __attribute__((target("avx512f"))) static M not_le(D a, D b) {
        return _mm512_cmp_pd_mask((__m512d)a, (__m512d)b, _CMP_NLE_UQ);
    }
    static M both(M a, M b) { return static_cast<M>(a & b); }
    static M either(M a, M b) { return static_cast<M>(a | b); }
    static M but_not(M a, M b) { return static_cast<M>(a & ~b); }
    __attribute__((target("avx512f"))) static D select(M m, D a, D b) {
        return (D)_mm512_mask_blend_pd(m, (__m512d)b, (__m512d)a);
    }
    __attribute__((target("avx512f"))) static D clear(D a, M m) {
        return (D)_mm512_maskz_mov_pd(static_cast<M>(~m), (__m512d)a);
    }
    static bool any(M m) { return m != 0; }
    static unsigned bits(M m) { return m; }
    __attribute__((target("avx512f"))) static M sign_mask(D r) {
        return _mm512_cmplt_epi64_mask((__m512i)r, _mm512_setzero_si512());
    }
    static M first_lanes(int n) { return static_cast<M>(n >= W ? 0xff : (1u << (n > 0 ? n : 0)) - 1); }
    static bool lane(M m, int k) { return (m >> k) & 1; }
};

#pragma GCC diagnostic pop
