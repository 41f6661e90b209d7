// A sheet's page of poster.pdf: its rectangle of the mosaic, its marks and
// its label, all inside the paper's margins.
//
// The picture: the rectangle drawn pixel for pixel from the tile images
// (/T000, /T001...: every tile it shows, each clipped to the rectangle), its
// corner `left` and `top` pixels from the paper's corner.  Nothing else
// touches it: every mark keeps a gap of a point from it.
//
// The marks, filled on the pixel grid, each two pixels (a quarter point)
// thick; "at" an edge means centred on it:
// - cut marks continue the picture's four edges outwards, in the margins
//   above and below the picture (vertical strokes at its left and right
//   edges) and beside it (horizontal strokes at its top and bottom edges);
// - a registration line a point below the picture, across the whole sheet,
//   and one a point left of it, down the whole sheet: once a sheet is laid
//   on its left neighbour, the neighbour's line below the picture runs on in
//   the sheet's own, which fixes its height; in the left column, the line
//   on the left runs on from the sheet above, which fixes the sheet across;
// - a join mark where the next sheet's rectangle starts (the glue strip's
//   start, or the picture's edge without a strip): a vertical stroke below
//   the picture that crosses the registration line, where the right
//   neighbour's trimmed edge goes, and a horizontal stroke beside it on the
//   left, crossing that line, where the trimmed top of the sheet below goes.
//   The cut marks stop at the registration line; the join marks cross it.
// The label, below the line: poster, page, column and row, and the tiles
// shown, sized to the room left (about 5.7 points on A4).
//
// Every mark ends in a margin that is trimmed, or under a neighbour once the
// sheets are joined as the map tells (pdf_map.h).
#pragma once

#include <string>

#include "print/pdf_content.h"
#include "print/poster_layout.h"

// "Poster 3 × 3": the poster's name in its labels and titles.
std::string poster_title(const PosterLayout &layout);

// "A4 paysage", "A3 portrait", "210 x 250 mm paysage": the paper as it is used.
std::string paper_in_use(const PosterLayout &layout);

// "Poster 3 × 3 · page 4 sur 9 · colonne 1, rangée 2 · img001.bmp", UTF-8.
std::string sheet_label(const PosterLayout &layout, int sheet);

// "/T004": the resource name of tile 4's image, on every page that shows it.
std::string tile_image_name(int number);

// Sheet `sheet`'s page (1 to the number of sheets) into `content`.
void sheet_page_content(const PosterLayout &layout, int sheet, PdfContent &content);
