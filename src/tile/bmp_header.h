// The 62-byte header of a 1-bit-per-pixel BMP with two palette entries.
//
//   offset size field                 offset size field
//      0    2  "BM"                      28    2  bits per pixel (1)
//      2    4  file size                 30    4  compression (0, none)
//      6    4  reserved (0)              34    4  size of the pixel data
//     10    4  offset of the rows (62)   38    4  horizontal pixels per metre
//     14    4  info header size (40)     42    4  vertical pixels per metre
//     18    4  width                     46    4  colours used (2)
//     22    4  height (> 0: bottom-up)   50    4  important colours (2)
//     26    2  planes (1)                54    8  palette: entry 0, entry 1,
//                                                  each blue, green, red, 0
// All numbers little-endian.  Rows are width / 8 bytes, width a multiple of 32.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int kBmpHeaderSize = 62;

using BmpHeader = std::array<uint8_t, kBmpHeaderSize>;

// Where the fields that the program reads or writes lie.
constexpr int kBmpFileSizeAt = 2;
constexpr int kBmpDataOffsetAt = 10;
constexpr int kBmpWidthAt = 18;
constexpr int kBmpHeightAt = 22;
constexpr int kBmpBitsPerPixelAt = 28;
constexpr int kBmpDataSizeAt = 34;

struct BmpColour {
    uint8_t blue, green, red;
};

// A consistent header for a width x height picture at `pixels_per_metre`.
BmpHeader mono_bmp_header(int32_t width, int32_t height, int32_t pixels_per_metre,
                                                   BmpColour clear, BmpColour set);

// The shipped template: the page of the poster, 6656 x 4584 at 600 dpi,
// clear pixels black and set pixels white, so the outlines print black.
BmpHeader poster_template_header();

// A tile's page takes the template's header with the low 16 bits of the
// tile's width in bytes 18-19 and of its height in bytes 22-23; the upper
// halves (bytes 20-21, 24-25) and every other byte stay as the template has
// them.
void patch_tile_size(BmpHeader &header, int32_t width, int32_t height);

// A page that holds another number of rows than its tile's height states
// its own: `rows` as the whole height (bytes 22-25), and the file size and
// the pixel data size for `rows` rows of `row_bytes`, so that readers load
// the rows it has.
void state_rows(BmpHeader &header, uint32_t rows, uint32_t row_bytes);

// Why the template's header cannot serve the tile pages, or "" when it can:
// it must start with "BM", have 1 bit per pixel and its rows at offset 62,
// and hold 0 in the upper halves of the width and the height (bytes 20-21
// and 24-25), which the pages keep, since a negative height would turn every
// page upside down.  The text is French, for the run's message.
std::string template_fault(const BmpHeader &header);
