// The printed poster from the entry's side: the layout of the plan's tiles
// on the paper, the checks made before the first tile, the printer that the
// tile loop feeds, and the mode that prints tiles already on disk.
#pragma once

#include <cstdint>
#include <string>

#include "print/paper.h"
#include "print/poster_layout.h"
#include "tile/plan.h"

// The plan's tiles cut for `paper` at its resolution; a sheet cut at tile
// edges holds its tile at the margins of the closing messages, where the
// tile's own page has it.
PosterLayout print_layout(const Plan &plan, const Paper &paper);

// "" when the sheets of an n x n poster can be cut from `paper`, or the one
// line that refuses it: the paper leaves no room for a picture, or the
// poster would take more than kMostSheets.
std::string paper_refusal(const Paper &paper, uint16_t n);

// The fonts of the printed poster, read before the first tile: one that
// cannot be read ends the run (print/pdf_fonts.h).
void check_print_fonts();

// The worker that encodes the pages while the tile loop computes the next
// tiles on every CPU: a page takes it about a fifth of the time a tile takes
// to compute, and a second worker would only hold another page in memory.
constexpr int kRunPrintThreads = 1;

// poster.pdf, poster.png and, when `single_sheet`, poster-grand-format.pdf
// in `directory`, from its tile bitmaps of an n x n poster cut for `paper`,
// then the line that names them.  Ends the run on a missing or refused tile
// or a failed write (print/poster_printer.h).
void print_existing_tiles(const std::string &directory, uint16_t n, bool single_sheet, const Paper &paper);
