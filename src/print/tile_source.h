// Where the printed poster takes its tiles' pixels from: the tile bitmaps of
// a run, or, in tests, small pictures made on purpose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One tile as it is printed: `width` x `height` pixels, rows from the top of
// the page down, one bit per pixel, eight to a byte, the leftmost pixel in
// the most significant bit, rows of width / 8 bytes with no filler.  A set
// bit is ink (black on the page), a clear one the paper.
struct TilePicture {
    int width = 0, height = 0;  // width a multiple of 8
    std::vector<uint8_t> bits;

    std::size_t row_bytes() const { return static_cast<std::size_t>(width) / 8; }
    const uint8_t *row(int y) const { return bits.data() + static_cast<std::size_t>(y) * row_bytes(); }
    uint8_t *row(int y) { return bits.data() + static_cast<std::size_t>(y) * row_bytes(); }
};

class TileSource {
public:
    virtual ~TileSource() = default;

    // The picture of tile `number`, of the poster's tile size.  Called from
    // worker threads, for several tiles at once.  When the tile cannot be
    // had, returns false with a one-line message that names it.
    virtual bool load(int number, TilePicture &picture, std::string &message) const = 0;
};

// A tile's picture made where its pixels are, a band of rows at a time (in a
// run, from the lines of the tile still in memory).
class PictureRows {
public:
    virtual ~PictureRows() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Whether rows first to end - 1 can be made now: the pixels they come
    // from may still be in the making, the rows at the top first.  Once
    // true, true from then on.
    virtual bool ready(int first, int end) const { return first <= end; }
    // Rows first to end - 1 of the picture, once ready, one after another
    // from `out` (width / 8 bytes each, as TilePicture holds them).  Called
    // from several threads at once.
    virtual void make(uint8_t *out, int first, int end) const = 0;
};
