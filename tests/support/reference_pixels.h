// Pixels computed the plain way, one sample at a time, for tests to compare
// the program against: positions by float additions from the window's
// corner, the solver on each, the contour rule on single pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/newton.h"
#include "tile/plan.h"

// The bits of line `line` of a new tile job of LX by LY samples, one per
// sample.
inline std::vector<uint8_t> reference_line_bits(const TileWindow &t, int32_t line) {
    const float stx = static_cast<float>((static_cast<long double>(t.fr) - t.dr) / t.LX);
    const float sty = static_cast<float>((static_cast<long double>(t.fi) - t.di) / t.LY);
    float my = t.fi;
    for (int32_t k = 0; k < line; ++k) my = static_cast<float>(static_cast<long double>(my) - sty);
    std::vector<uint8_t> bits;
    float mx = t.dr;
    for (int32_t k = 0; k < t.LX; ++k) {
        float x = mx, y = my;
        int16_t rac, n;
        converge(x, y, rac, n);
        bits.push_back(static_cast<uint8_t>(pixel_bit(rac, n)));
        mx = static_cast<float>(static_cast<long double>(mx) + stx);
    }
    return bits;
}

// One output pixel of the contour filter: set stays set; clear becomes set
// when its four neighbours are clear; beyond the row's ends counts as set.
inline std::vector<uint8_t> reference_outline(const std::vector<uint8_t> &above, const std::vector<uint8_t> &row,
                                              const std::vector<uint8_t> &below) {
    const size_t n = row.size();
    std::vector<uint8_t> out(n);
    for (size_t k = 0; k < n; ++k) {
        const int left = k == 0 ? 1 : row[k - 1];
        const int right = k + 1 == n ? 1 : row[k + 1];
        out[k] = row[k] || !(left || right || above[k] || below[k]) ? 1 : 0;
    }
    return out;
}

// Packs one bit per pixel into bytes, the first pixel in bit 7.
inline std::vector<uint8_t> pack_bits(const std::vector<uint8_t> &bits) {
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t k = 0; k < bits.size(); ++k)
        if (bits[k]) bytes[k / 8] = static_cast<uint8_t>(bytes[k / 8] | 0x80 >> (k % 8));
    return bytes;
}
