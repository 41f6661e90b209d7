// The tile bitmap writer: a finished tile's job data file becomes its page,
// a monochrome BMP.
//
// It reads the rows of `data` (the job data file, open for reading at its
// start) and writes to `out` the template's 62 header bytes with the tile's
// size patched in (bmp_header.h: bytes 18-19 and 22-23; the file and pixel
// data sizes keep the template's values), then every row of the data file,
// LX / 8 bytes each, in the order read, so the tile's top edge is the page's
// bottom row.  Rows with a row on both sides go through `extrude` with those
// rows as neighbours; the first and the last row are written unfiltered with
// their first and last three bytes cleared (the end 24 pixels clear).  A
// short last row is a whole row whose missing tail is clear; an empty data
// file gives one clear row.
//
// A page whose rows are not the tile's height (a tile stopped early) then
// gets its header rewritten to state the rows it holds (`state_rows`: the
// height and the two size fields), so that it is a valid, shorter bitmap;
// `out` must therefore be seekable, a regular file.  The template itself is
// not checked here (`template_fault` is the caller's).
//
// It names, opens and closes no file and prints nothing: the caller checks
// the rows against the tile's height.  Memory: the ring of three rows and
// one output row, whatever the tile's height.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tile/bmp_header.h"

struct TileBitmapResult {
    // Rows read from the data file and written (a short last row counts as
    // one; an empty file gives 1), up to the first failure.
    uint32_t rows = 0;
    int write_error = 0;     // errno of a failed write to `out`, or 0
    bool no_memory = false;  // a row buffer could not be had; nothing was written
};

// The row buffers, as the run's message names them when they cannot be had
// (and tests refuse them, platform/allocation_seam.h).
constexpr const char kBitmapRowsWhat[] = "les rangées de la page";

TileBitmapResult write_tile_bitmap(std::FILE *data, const BmpHeader &tmpl, int32_t LX, int32_t LY, std::FILE *out);

// One row of a page, `length` bytes, into `out` (a buffer of its own), from
// the data file's row and the rows above and below it: the first and the
// last row of the page (`edge`) as they are with their end 24 pixels clear,
// every other through `extrude`.  The rule of write_tile_bitmap, for pages
// made elsewhere; `above` and `below` are not read for an edge row.
void page_row(const uint8_t *above, const uint8_t *row, const uint8_t *below, uint16_t length, bool edge,
              uint8_t *out);
