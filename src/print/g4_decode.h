// Group 4 (T.6) read back: a page's rows from the bytes that encode_g4
// leaves (g4_encode.h), one row after another, each decoded against the one
// above it.  The printed poster keeps its pages coded (page_spool.h); a
// picture made from them afterwards, such as a wide preview, reads them
// here rather than from the tile bitmaps, so that it shows the pixels the
// PDF prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class G4Decoder {
public:
    // The rows of a page `width` pixels wide coded in `size` bytes at
    // `data`, which must outlive the decoder.
    G4Decoder(const uint8_t *data, std::size_t size, int width);

    // The next row into `row` (width / 8 bytes, rounded up: a set bit is
    // ink, the leftmost pixel in the most significant bit).  False, then and
    // from then on, when the bytes end or break the code before the row is
    // whole.  May throw std::bad_alloc on the first row.
    bool next_row(uint8_t *row);

private:
    const uint8_t *data_;
    uint64_t bit_count_;
    uint64_t at_ = 0;  // the next bit to read
    int width_;
    bool broken_ = false;
    // The changing elements of the row above and of the row in progress:
    // positions where the colour changes, the first from paper to ink, then
    // `width` twice to end them.
    std::vector<int> above_, current_;
};
