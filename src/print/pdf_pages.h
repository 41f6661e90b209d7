// What the pages of the printed poster show, as PDF content streams.
//
// A tile's page: its picture at exactly its resolution (the image /Tile,
// drawn pixel for pixel), the top-left corner `left` and `top` pixels
// from the page's top-left corner; four cut marks, two short strokes at each
// corner of the picture along its edges, in the margin and clear of the
// picture; and a one-line label in the bottom margin.
//
// The map: a title, the preview (the image /Preview) fitted on the page with
// the grid of pages over it, each cell labelled with its page number and
// tile file, and the instructions below it.
//
// The single sheet: every tile's picture (/T000, /T001, ...) edge to edge
// on one page of the poster's own size.
#pragma once

#include <string>

#include "print/poster_layout.h"

// The picture's rectangle on a tile page, in points from the bottom-left.
struct PictureBox {
    double x = 0, y = 0, width = 0, height = 0;
};
PictureBox picture_box(const PosterLayout &layout);

// "Poster 3 × 3": the poster's name in its labels and titles.
std::string poster_title(const PosterLayout &layout);

// "Poster 3 × 3 · page 4 sur 9 · colonne 1, rangée 2 · img001.bmp", in UTF-8.
std::string tile_label(const PosterLayout &layout, int number);

std::string tile_page_content(const PosterLayout &layout, int number);
std::string map_page_content(const PosterLayout &layout);
std::string single_sheet_content(const PosterLayout &layout);

// The single sheet's size in points.
double single_sheet_width(const PosterLayout &layout);
double single_sheet_height(const PosterLayout &layout);

// "/T004", the single sheet's name of tile 4's image.
std::string single_sheet_image_name(int number);
