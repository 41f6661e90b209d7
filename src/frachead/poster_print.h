// The printed poster from the entry's side: the layout of the plan's tiles
// on the paper, the printer that the tile loop feeds, the checks before the
// first tile, the files it leaves as they were, and the mode that prints
// tiles already on disk.
#pragma once

#include <cstdint>
#include <string>

#include "print/paper.h"
#include "print/poster_layout.h"
#include "print/poster_printer.h"
#include "tile/plan.h"

// The plan's tiles cut for `paper` at its resolution, with `choices`; a
// sheet cut at tile edges holds its tile at the margins of the closing
// messages, where the tile's own page has it.
PosterLayout print_layout(const Plan &plan, const Paper &paper, const PrintChoices &choices = PrintChoices{});

// "" when the sheets of an n x n poster can be cut from `paper`, or the one
// line that refuses it: the paper leaves no room for a picture, or the
// poster would take more than kMostSheets.
std::string paper_refusal(const Paper &paper, uint16_t n);

// The widths poster.png of an n x n poster may take (--preview-width).
PreviewWidths preview_widths_for(uint16_t n);

// "" when poster.png of an n x n poster can be `width` pixels wide
// (--preview-width; 0 for the default), or the one line that refuses it,
// naming the range.
std::string preview_width_refusal(int width, uint16_t n);

// The PDF writers loaded and the printed poster's fonts read, before the
// first tile: either missing ends the run (print/pdf_writers.h).
void check_print_fonts();

// Before the first tile (from tiles: before anything is written), each file
// of `files` must be one that can be written (platform/output_file.h
// `check_writable`: no directory or immutable file under its name, a
// temporary file can be made beside it); otherwise the run ends as a failed
// write of that file ends it (fail_write: status 3, one line naming it and
// the reason), before any tile is computed.
void check_print_files_writable(const PrintFiles &files);

// The printed poster's files in `directory` (poster-grand-format.pdf,
// poster.pdf, poster.png) that stand there but were not made by this run
// (`made`: what it wrote, an empty name for none): one console line each,
// "poster.pdf : fichier d'un poster précédent, laissé tel quel", so that an
// old file is never taken for this poster's.
void report_old_print_files(const std::string &directory, const PrintFiles &made);

// The job headers HEADER.nnn in `directory` of the tiles of an n x n poster,
// where they are present and readable, must name the windows of that
// poster's tiles (tile/tile_job.h `job_comment`): one that names the window
// of tile nnn of another size ends the run with kExitTileRefused and a line
// saying which size the tiles are.  An unreadable header, or one that names
// no poster's tile, is passed over.
void check_tiles_poster_size(const std::string &directory, uint16_t n);

// poster.pdf, poster.png and, when `single_sheet`, poster-grand-format.pdf
// in `directory`, from its tile bitmaps of an n x n poster cut for `paper`,
// with `choices`, on `threads` threads (print/print_from_tiles.h), then the line that names
// them.  Before anything is written: the fonts must be readable,
// the files writable, the temporaries of a killed run are removed
// (job_cleanup.h), and the job headers must agree with n.  Ends the run on a
// missing or refused tile or a failed write (print/poster_printer.h).
void print_existing_tiles(const std::string &directory, uint16_t n, bool single_sheet, const Paper &paper,
                          const PrintChoices &choices, int threads);
