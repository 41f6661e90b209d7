#include "tile/extrude.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace {

// A pixel's left neighbour sits one bit higher, its right neighbour one bit
// lower; the end bits of a chunk take their neighbours from the bytes beside
// it.  Every pixel of the chunk is decided at once:
//   out = own | ~(left | right | above | below)
// which is the rule: a set pixel stays set, a clear one becomes set exactly
// when all four neighbours are clear.

// `before` and `after` are the pixels just left and right of the byte.
inline uint8_t filter_byte(unsigned b, unsigned above, unsigned below, unsigned before, unsigned after) {
    const unsigned left = (b >> 1) | (before << 7);
    const unsigned right = ((b << 1) | after) & 0xFFu;
    return static_cast<uint8_t>(b | ~(left | right | above | below));
}

// Rows are stored leftmost pixel first, so a big-endian load puts the row's
// pixels into a word in the same order as they lie in a byte.
inline uint64_t load_be64(const uint8_t *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return __builtin_bswap64(w);
}

inline void store_be64(uint8_t *p, uint64_t w) {
    w = __builtin_bswap64(w);
    std::memcpy(p, &w, sizeof w);
}

void extrude_words(const tree_lines *ls, uint8_t *ll) {
    const unsigned n = ls->length;
    const uint8_t *b = ls->c[ls->active];
    const uint8_t *bbot = ls->c[(ls->active + 1) % 3];
    const uint8_t *btop = ls->c[(ls->active + 2) % 3];

    // Beyond both ends of the row the pixels count as set: `before` and
    // `after` start and end as 1.  Whole words first, then the last bytes.
    unsigned i = 0;
    uint64_t before = 1;  // the pixel left of the chunk, in bit 0
    for (; i + 8 <= n; i += 8) {
        const uint64_t w = load_be64(b + i);
        const uint64_t after = i + 8 < n ? b[i + 8] >> 7 : 1;
        const uint64_t left = (w >> 1) | (before << 63);
        const uint64_t right = (w << 1) | after;
        store_be64(ll + i, w | ~(left | right | load_be64(btop + i) | load_be64(bbot + i)));
        before = w & 1;
    }
    for (; i < n; ++i) {
        const unsigned after = i + 1 < n ? b[i + 1] >> 7 : 1;
        ll[i] = filter_byte(b[i], btop[i], bbot[i], static_cast<unsigned>(before), after);
        before = b[i] & 1u;
    }
}

// 32 bytes at a time, from the second byte to the one before the last, so
// that every byte's neighbours lie in the row: bytes have no shifts of their
// own in AVX2, so each takes its neighbours' end bits by a 16-bit shift
// masked to its own byte.  The first and last bytes, whose missing
// neighbours count as set, and the few left over, go one at a time.
__attribute__((target("avx2"))) void extrude_avx2(const tree_lines *ls, uint8_t *ll) {
    const unsigned n = ls->length;
    if (n < 34) {
        extrude_words(ls, ll);
        return;
    }
    const uint8_t *b = ls->c[ls->active];
    const uint8_t *bbot = ls->c[(ls->active + 1) % 3];
    const uint8_t *btop = ls->c[(ls->active + 2) % 3];
    ll[0] = filter_byte(b[0], btop[0], bbot[0], 1, b[1] >> 7);
    const __m256i low7 = _mm256_set1_epi8(0x7F), top = _mm256_set1_epi8(static_cast<char>(0x80)),
                  bottom = _mm256_set1_epi8(1), all = _mm256_set1_epi8(-1);
    unsigned i = 1;
    for (; i + 33 <= n; i += 32) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i - 1));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + i + 1));
        const __m256i left = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(w, 1), low7),
                                             _mm256_and_si256(_mm256_slli_epi16(before, 7), top));
        const __m256i right = _mm256_or_si256(_mm256_add_epi8(w, w),
                                              _mm256_and_si256(_mm256_srli_epi16(after, 7), bottom));
        const __m256i near = _mm256_or_si256(
            _mm256_or_si256(left, right),
            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(btop + i)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bbot + i))));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(ll + i), _mm256_or_si256(w, _mm256_xor_si256(near, all)));
    }
    for (; i < n; ++i) {
        const unsigned after = i + 1 < n ? b[i + 1] >> 7 : 1;
        ll[i] = filter_byte(b[i], btop[i], bbot[i], b[i - 1] & 1u, after);
    }
}

// The paths, in the order the program prefers them.
const ExtrudePath kPaths[] = {
    {"avx2", CpuFeature::kAvx2Fma, extrude_avx2},
    {"words", CpuFeature::kSse2, extrude_words},
};
constexpr int kPathCount = sizeof kPaths / sizeof kPaths[0];

}  // namespace

ExtrudePaths extrude_paths() { return {kPaths, kPaths + kPathCount}; }

void extrude(const tree_lines *ls, uint8_t *ll) {
    static const auto chosen =
        std::find_if(kPaths, kPaths + kPathCount - 1, [](const ExtrudePath &p) { return p.runs(); })->filter;
    chosen(ls, ll);
}
