// poster-grand-format.pdf: the whole poster on one page, for a large-format
// printer or a print shop.  The tiles lie edge to edge, drawn pixel for
// pixel from their images (/T000, /T001...), inside a border of half an inch
// (300 pixels at 600 dpi) on every side: the page is n x 281.77 + 25.4 by
// n x 194.06 + 25.4 mm.  The border holds crop marks that continue the
// picture's edges at its four corners, from 3 mm off the picture to 5 mm
// from the page's edge, and 3 mm below the picture, between those marks, a
// title line: the poster, its size and its pages.
#pragma once

#include "print/pdf_content.h"
#include "print/poster_layout.h"
#include "print/single_sheet_size.h"

// "Poster 3 × 3 · 845,3 × 582,2 mm à 600 dpi · img000.bmp à img008.bmp"
std::string single_sheet_title(const PosterLayout &layout);

void single_sheet_content(const PosterLayout &layout, PdfContent &content);
