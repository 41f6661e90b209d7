#include "tile/extrude.h"

#include <cstring>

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

}  // namespace

void extrude(const tree_lines *ls, uint8_t *ll) {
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
