// The printed poster from the entry's side: the layout of the plan's pages,
// the printer that the tile loop feeds, and the mode that prints tiles
// already on disk.
#pragma once

#include <cstdint>
#include <string>

#include "print/poster_layout.h"
#include "tile/plan.h"

// The plan's tiles on A4 pages at its resolution, each picture as near as
// the 600-dpi grid allows to the margins of the closing messages.
PosterLayout print_layout(const Plan &plan);

// poster.pdf, poster.png and, when `single_sheet`, poster-grand-format.pdf
// in `directory`, from its tile bitmaps of an n x n poster, on `threads`
// threads, then the line that names them.  Ends the run on a missing or
// refused tile or a failed write (print/poster_printer.h).
void print_existing_tiles(const std::string &directory, uint16_t n, bool single_sheet, int threads);
