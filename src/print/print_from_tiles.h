// The printed poster from tile bitmaps already on disk, computing nothing.
#pragma once

#include <string>

#include "print/poster_layout.h"
#include "print/poster_printer.h"

// Checks img000.bmp to the last tile of `layout` in `directory`
// (tile_bitmaps.h), ending the run at the first that is missing or refused
// (kExitTileRefused, its one-line message) before anything is written; then
// writes `files` from them as PosterPrinter does, with `threads` threads
// (platform/work_pool.h: 1 is the caller alone).
PrintedPoster print_from_tiles(const PosterLayout &layout, const std::string &directory, const PrintFiles &files,
                               int threads);
