#include "tile/bmp_header.h"

#include <cstdio>

namespace {

void put16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t *at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

uint32_t get16(const uint8_t *at) { return static_cast<uint32_t>(at[0] | at[1] << 8); }

uint32_t get32(const uint8_t *at) { return get16(at) | get16(at + 2) << 16; }

}  // namespace

BmpHeader mono_bmp_header(int32_t width, int32_t height, int32_t pixels_per_metre,
                                                   BmpColour clear, BmpColour set) {
    BmpHeader h{};
    const uint32_t data_size = static_cast<uint32_t>(height) * static_cast<uint32_t>(width / 8);
    uint8_t *p = h.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + kBmpFileSizeAt, kBmpHeaderSize + data_size);
    put32(p + kBmpDataOffsetAt, kBmpHeaderSize);
    put32(p + 14, 40);
    put32(p + kBmpWidthAt, static_cast<uint32_t>(width));
    put32(p + kBmpHeightAt, static_cast<uint32_t>(height));
    put16(p + 26, 1);
    put16(p + kBmpBitsPerPixelAt, 1);
    put32(p + kBmpDataSizeAt, data_size);
    put32(p + 38, static_cast<uint32_t>(pixels_per_metre));
    put32(p + 42, static_cast<uint32_t>(pixels_per_metre));
    put32(p + 46, 2);
    put32(p + 50, 2);
    const BmpColour palette[2] = {clear, set};
    for (int k = 0; k < 2; ++k) {
        p[54 + 4 * k] = palette[k].blue;
        p[55 + 4 * k] = palette[k].green;
        p[56 + 4 * k] = palette[k].red;
    }
    return h;
}

BmpHeader poster_template_header() {
    // 600 dots per inch is 23622.05 per metre.
    return mono_bmp_header(6656, 4584, 23622, BmpColour{0, 0, 0}, BmpColour{255, 255, 255});
}

void patch_tile_size(BmpHeader &header, int32_t width, int32_t height) {
    put16(header.data() + kBmpWidthAt, static_cast<uint32_t>(width));
    put16(header.data() + kBmpHeightAt, static_cast<uint32_t>(height));
}

void state_rows(BmpHeader &header, uint32_t rows, uint32_t row_bytes) {
    put32(header.data() + kBmpHeightAt, rows);
    put32(header.data() + kBmpFileSizeAt, kBmpHeaderSize + rows * row_bytes);
    put32(header.data() + kBmpDataSizeAt, rows * row_bytes);
}

std::string template_fault(const BmpHeader &header) {
    const uint8_t *p = header.data();
    char why[160];
    if (p[0] != 'B' || p[1] != 'M') return "il ne commence pas par \"BM\"";
    if (const uint32_t bits = get16(p + kBmpBitsPerPixelAt); bits != 1) {
        std::snprintf(why, sizeof why, "ses pixels ont %u bits, il en faut 1", static_cast<unsigned>(bits));
        return why;
    }
    if (const uint32_t offset = get32(p + kBmpDataOffsetAt); offset != kBmpHeaderSize) {
        std::snprintf(why, sizeof why, "ses rangées commencent à l'octet %lu, il faut %d",
                      static_cast<unsigned long>(offset), kBmpHeaderSize);
        return why;
    }
    if (get16(p + kBmpWidthAt + 2) != 0 || get16(p + kBmpHeightAt + 2) != 0)
        return "les octets 20-21 et 24-25 (moitiés hautes de la largeur et de la hauteur) ne sont pas nuls";
    return "";
}
