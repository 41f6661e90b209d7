// The assembly map, the last page of poster.pdf, on the sheets' paper: a
// title, the preview (the image /Preview) with the grid of sheets over it,
// each cell numbered as its page and the columns and rows numbered along
// the edges, the tiles' edges and names dashed beneath, and below it how
// to print, trim, join and finish.  Everything in DeviceGray.
#pragma once

#include <string>
#include <vector>

#include "print/pdf_content.h"
#include "print/poster_layout.h"

// The instructions, one paragraph each, in UTF-8.
std::vector<std::string> map_instructions(const PosterLayout &layout);

void map_page_content(const PosterLayout &layout, PdfContent &content);
