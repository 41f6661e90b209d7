/*
 * Builds a bitmap header by writing little-endian fields at fixed offsets into a zeroed array; the
 * template comes from the same builder. Two edits then work in place: one replaces only the low
 * halves of width and height, the other the whole height and both sizes. The final check returns
 * the first fault it finds, or an empty string.
 */
#include "tile/bmp_header.h"

namespace {

// Bits above the low 16 are dropped, which lets put32 pass its whole value for the lower half.
void put16(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t *at, uint32_t value) {
    put16(at, value);
    put16(at + 2, value >> 16);
}

}  // namespace

BmpHeader mono_bmp_header(int32_t width, int32_t height, int32_t pixels_per_metre,
                                                   BmpColour clear, BmpColour set) {
    // Zeroing matters: fields not written below, such as compression, and each palette entry's
    // fourth byte stay 0.
    BmpHeader h{};
    // For 6656 x 4584 this is 832 * 4584 = 3813888 bytes; no row padding is added, so the width
    // must be a multiple of 32.
    const uint32_t data_size = static_cast<uint32_t>(height) * static_cast<uint32_t>(width / 8);
    uint8_t *p = h.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + kBmpFileSizeAt, kBmpHeaderSize + data_size);
    put32(p + kBmpDataOffsetAt, kBmpHeaderSize);
    put32(p + kBmpInfoSizeAt, kBmpInfoSize);
    put32(p + kBmpWidthAt, static_cast<uint32_t>(width));
    put32(p + kBmpHeightAt, static_cast<uint32_t>(height));
    put16(p + kBmpPlanesAt, 1);
    put16(p + kBmpBitsPerPixelAt, 1);
    put32(p + kBmpDataSizeAt, data_size);
    put32(p + 38, static_cast<uint32_t>(pixels_per_metre));
    put32(p + 42, static_cast<uint32_t>(pixels_per_metre));
    put32(p + kBmpColoursAt, 2);
    put32(p + 50, 2);
    const BmpColour palette[2] = {clear, set};
    for (int k = 0; k < 2; ++k) {
        p[kBmpPaletteAt + 4 * k] = palette[k].blue;
        p[kBmpPaletteAt + 1 + 4 * k] = palette[k].green;
        p[kBmpPaletteAt + 2 + 4 * k] = palette[k].red;
    }
    return h;
}

BmpHeader poster_template_header() {
    // 600 dots per inch is 23622.05 per metre.
    return mono_bmp_header(6656, 4584, 23622, BmpColour{0, 0, 0}, BmpColour{255, 255, 255});
}

void patch_tile_size(BmpHeader &header, int32_t width, int32_t height) {
    // The size fields keep the template's values here; state_rows rewrites them.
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
    if (std::string fault = mono_bmp_fault(p); !fault.empty()) return fault;
    if (bmp_get16(p + kBmpWidthAt + 2) != 0 || bmp_get16(p + kBmpHeightAt + 2) != 0)
        return "les octets 20-21 et 24-25 (moitiés hautes de la largeur et de la hauteur) ne sont pas nuls";
    return "";
}
