// poster.png at a width of its own (--preview-width), up to one pixel for
// each of the poster's: made once every page is coded, from the pages'
// Group 4 (g4_decode.h), so that it shows what the PDF prints, clean seams
// included.
//
// Its counts cannot be kept for the whole picture, as the map's preview's
// are while the tiles come (a 10 x 10 poster at full width has 66560 x
// 45840 cells), nor its file in memory.  So it is made a band of cell rows
// at a time, from the top: each row of tiles is decoded once, its tiles side
// by side, a few hundred pixel rows at a time; each band is counted
// (preview.h, the same counts and tones as the map's preview) with each
// column of tiles a piece of work of the pool, then turned into grey in
// pieces of columns.  Eight bands at a time are then compressed at once,
// each apart, and written in order (png_encode.h BandedGreyPng).  It holds
// a band of counts of at most about 1 MB and their blocks on the columns of
// tiles, the grey of eight bands, the rows decoded for one band of one
// tile on each thread, and the Group 4 of one row of tiles.
#pragma once

#include <cstdio>

#include "platform/work_pool.h"
#include "print/pdf_document.h"
#include "print/poster_layout.h"

// Writes the PNG of png_preview_size(layout) from the pages of `tiles` to
// `out`, with `pool`'s workers (none: alone); 0, or the errno of the read or
// write that failed (EIO for pages whose codes break, ENOMEM for memory
// that ran out on a worker, EINTR when a stop signal came: signals.h).  May throw std::bad_alloc.
int write_wide_preview(const PosterLayout &layout, const EncodedTiles &tiles, std::FILE *out, WorkPool *pool);
