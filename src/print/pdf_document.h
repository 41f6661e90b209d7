// The PDF files of the printed poster, assembled and written with qpdf.
//
// poster.pdf: one page per sheet in assembly order (pdf_sheet.h), so that
// sheet k is page k, then the assembly map (pdf_map.h), all on the paper of
// the layout in its orientation.  Each tile's Group 4 image (1 bit per
// pixel, drawn at exactly its resolution) is stored once and drawn, clipped,
// on every sheet that shows part of it, so that the file does not grow with
// the number of sheets.  /ViewerPreferences /PrintScaling /None, so that
// print dialogs start at actual size; page labels 1 to the number of
// sheets, then "Plan"; a title and a creator; the fonts embedded as subsets
// (pdf_fonts.h); DeviceGray throughout.
//
// The single sheet: one page of the poster's own size and a border
// (pdf_single_sheet.h), for a large-format printer.
//
// Every picture's bytes are asked of `EncodedTiles` only while the file is
// written, one picture at a time in the file's order, so that no more than
// one is in memory; a read may wait for its tile, and the file is then
// written as the tiles come.  The tiles' digests are asked for once every
// picture is written.
//
// Both files depend on their content alone: no date, no name, and a /ID
// derived from their content, so that the same tiles give the same bytes and
// other tiles another /ID.  The /ID is a digest of the layout and of each
// tile's digest (`tile_digest`, taken when its bytes are kept, on whatever
// thread keeps them), from which everything else in the file follows,
// rather than of every byte of the file once it is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "print/pdf_writers.h"
#include "print/poster_layout.h"

// The writers of the module (pdf_writers.h).
std::string tile_digest(const std::vector<uint8_t> &bytes);

// Write the document to `out`; 0, or the errno of the write (or read) that
// failed, ENOMEM when memory ran out first.  `preview` gives the preview's
// PNG image data (pdf_writers.h).
int write_poster_pdf(const PosterLayout &layout, const EncodedTiles &tiles, const PreviewData &preview,
                     std::FILE *out);
int write_single_sheet_pdf(const PosterLayout &layout, const EncodedTiles &tiles, std::FILE *out);
