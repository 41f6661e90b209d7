/*
 * Masks a tile's border pixels to paper in place, one row at a time, leaving the interior as it
 * was.
 */
#include "print/clean_seams.h"

#include <cstring>

void clear_tile_edges(uint8_t *rows, std::size_t row_bytes, int width, int height, int first_row, int end_row) {
    if (width <= 0) return;
    const std::size_t last_byte = static_cast<std::size_t>(width - 1) / 8;
    // Width 10 gives last_byte 1 and last_bit 0x40, the second pixel of the second byte.
    const uint8_t last_bit = static_cast<uint8_t>(0x80u >> ((width - 1) % 8));
    for (int y = first_row; y < end_row; ++y) {
        uint8_t *row = rows + static_cast<std::size_t>(y - first_row) * row_bytes;
        if (y == 0 || y == height - 1) {
            std::memset(row, 0, last_byte + 1);
            continue;
        }
        row[0] &= 0x7F;
        row[last_byte] &= static_cast<uint8_t>(~last_bit);
    }
}
