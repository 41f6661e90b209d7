// The 62-byte header of a 1-bit-per-pixel BMP with two palette entries,
// as the pages carry it: its fields and the rule a page must follow are in
// geometry/mono_bmp.h.  Rows are width / 8 bytes, width a multiple of 32.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "geometry/mono_bmp.h"

using BmpHeader = std::array<uint8_t, kBmpHeaderSize>;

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
// it must follow the pages' rule (geometry/mono_bmp.h `mono_bmp_fault`: "BM",
// rows at offset 62, the 40-byte info header, 1 plane, 1 bit per pixel, no
// compression, 0 or 2 colours, a palette of two brightnesses), so that the
// printed poster takes every page made with it, and hold 0 in the upper
// halves of the width and the height (bytes 20-21 and 24-25), which the
// pages keep, since a negative height would turn every page upside down.
// The text is French, for the run's message.
std::string template_fault(const BmpHeader &header);
