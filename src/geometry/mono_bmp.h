// The 62-byte header of the pages' 1-bit BMP files: where its fields lie,
// and the rule that makes every reader show a page as the printed poster
// prints it.  The tiles write pages with it (tile/bmp_header.h) and check
// their template by it; the printed poster checks every page it reads by it
// (print/tile_bitmaps.h): a run never makes pages that its own printed
// poster refuses.
//
//   offset size field                 offset size field
//      0    2  "BM"                      28    2  bits per pixel (1)
//      2    4  file size                 30    4  compression (0, none)
//      6    4  reserved (0)              34    4  size of the pixel data
//     10    4  offset of the rows (62)   38    4  horizontal pixels per metre
//     14    4  info header size (40)     42    4  vertical pixels per metre
//     18    4  width                     46    4  colours used (2, or 0)
//     22    4  height (> 0: bottom-up)   50    4  important colours (2)
//     26    2  planes (1)                54    8  palette: entry 0, entry 1,
//                                                  each blue, green, red, 0
// All numbers little-endian.
#pragma once

#include <cstdint>
#include <string>

constexpr int kBmpHeaderSize = 62;

constexpr int kBmpFileSizeAt = 2;
constexpr int kBmpDataOffsetAt = 10;
constexpr int kBmpInfoSizeAt = 14;
constexpr int kBmpWidthAt = 18;
constexpr int kBmpHeightAt = 22;
constexpr int kBmpPlanesAt = 26;
constexpr int kBmpBitsPerPixelAt = 28;
constexpr int kBmpCompressionAt = 30;
constexpr int kBmpDataSizeAt = 34;
constexpr int kBmpColoursAt = 46;
constexpr int kBmpPaletteAt = 54;

// The one info header whose palette lies at offset 54 and whose fields are
// those above (a 12-byte header has 16-bit sizes, a 108- or 124-byte one
// puts the palette elsewhere).
constexpr uint32_t kBmpInfoSize = 40;

uint32_t bmp_get16(const uint8_t *at);
uint32_t bmp_get32(const uint8_t *at);

// The brightness of palette entry `entry` (0 or 1) of `header`, in
// thousandths: 114 blue + 587 green + 299 red.
uint32_t palette_brightness(const uint8_t *header, int entry);

// True when the clear pixels (bit 0) show the darker colour: they are the
// ink of the printed poster.  The shipped template shows them black.
bool clear_pixels_are_ink(const uint8_t *header);

// Why a reader would not show the rows behind `header` as the printed poster
// prints them, or "" when it would: the header must start with "BM", have
// its rows at offset 62, the 40-byte info header, 1 plane, 1 bit per pixel,
// no compression, 0 or 2 colours used, and two palette entries of different
// brightness (of two equally bright colours none is ink: a reader shows a
// blank page where the PDF prints outlines).  The width and the height are
// the caller's to check.  The text is French, for the run's message.
std::string mono_bmp_fault(const uint8_t *header);
