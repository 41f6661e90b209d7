// The size of poster-grand-format.pdf's one page (pdf_single_sheet.h): the
// poster edge to edge inside a border of half an inch (300 pixels at 600
// dpi) on every side.  Apart from the drawing, so that the console's lines
// can give it without the PDF writers.
#pragma once

#include "print/poster_layout.h"

// The border's pixels.
int single_sheet_border(const PosterLayout &layout);

// The page's size in points, and in millimetres.
double single_sheet_width(const PosterLayout &layout);
double single_sheet_height(const PosterLayout &layout);
double single_sheet_width_mm(const PosterLayout &layout);
double single_sheet_height_mm(const PosterLayout &layout);

// The widest roll of the large-format printers (60 inches): a page whose
// short side is longer fits none of them.
constexpr double kWidestRollMm = 1524.0;
