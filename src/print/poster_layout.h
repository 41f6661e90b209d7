// Where everything of the printed poster goes: the tiles on the poster, the
// pages in the order a person assembles them, each picture on its page, and
// the size of the preview.
//
// The poster has n x n tiles.  Tile (column, row), both counted from 0,
// column from the left and row from the top of the assembled poster, is the
// tile of that number (geometry/tile_numbers.h), in the file that
// geometry/tile_files.h names: img000 is the top-left page, and on a 2 x 2
// poster img002 lies to its right.
//
// The pages of the tiles come in assembly order, rows from the top, each row
// from the left: the tile at (column, row) is page n * row + column + 1, from
// 1 to n * n (the map comes before them and has no number of its own).
//
// A picture lies on its page at exactly its resolution, its top-left corner
// `left` and `top` pixels from the page's top-left corner, on the pixel grid
// counted from that corner.
#pragma once

struct PosterLayout {
    int n = 1;                          // tiles per side
    int tile_width = 0;                 // pixels, a multiple of 8
    int tile_height = 0;                // pixels
    double dpi = 600;                   // the pictures' resolution
    double page_width = 0;              // points, rounded to 1/100
    double page_height = 0;             // points, rounded to 1/100
    int left = 0, top = 0;              // the picture's corner on its page, pixels
    int preview_long_side = 2000;       // pixels of the preview's longer side, at most
};

// The layout of an n x n poster of tiles of `tile_width` x `tile_height`
// pixels at `dpi`, on pages of `page_width_mm` x `page_height_mm`, each
// picture as near as the pixel grid allows to the margins given.
PosterLayout poster_layout(int n, int tile_width, int tile_height, double dpi, double page_width_mm,
                           double page_height_mm, double margin_left_mm, double margin_top_mm);

// A tile's place: its number, column and row (from 0), and page (from 1).
struct TilePlace {
    int number = 0, column = 0, row = 0, page = 0;
};
TilePlace place_of_tile(const PosterLayout &layout, int number);
TilePlace place_of_page(const PosterLayout &layout, int page);

// Pixels of the pictures' resolution in points.
double to_points(const PosterLayout &layout, double pixels);

// The preview: the whole poster, its longer side `preview_long_side` (or the
// poster's own, when smaller) and the other in proportion, rounded.  It is
// never reduced by 255 or more, so that a preview pixel stands for fewer
// than 65536 of the poster's.
struct PreviewSize {
    int width = 0, height = 0;
};
PreviewSize preview_size(const PosterLayout &layout);
