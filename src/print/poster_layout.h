// Where everything of the printed poster goes: the tiles in the mosaic, the
// sheets cut from it for the paper, each sheet's rectangle on its paper, and
// the size of the preview.
//
// The mosaic is the n x n tiles edge to edge, n * tile_width by
// n * tile_height pixels.  Tile (column, row), both counted from 0, column
// from the left and row from the top, is the tile of that number
// (geometry/tile_numbers.h), in the file that geometry/tile_files.h names:
// img000 is the top-left one, and on a 2 x 2 poster img002 lies to its right.
//
// The sheets cut the mosaic into rectangles, one per sheet of paper, printed
// at exactly the pictures' resolution: a sheet's rectangle holds the
// mosaic's pixels one for one, its corner `left` and `top` pixels from the
// paper's top-left corner.  Sheets come in columns and rows, numbered in
// assembly order, rows from the top, each from the left: sheet
// columns * row + column + 1, which is its page in the PDF.  Neighbouring
// rectangles share the paper's glue strip (`overlap` pixels of the mosaic),
// and together they cover the mosaic; the last column and row may be
// narrower.
//
// Along each side of the paper, separately:
// - where whole tiles fit between the margins, with the strip and the room
//   for the marks and the label, the rectangles are cut at tile edges and
//   lie at the tiles' own place (`tile_left`, `tile_top`: the margins that
//   the plan gives its pages, so that a sheet of the plan's paper holds its
//   tile where the tile's own page does);
// - otherwise each rectangle is the longest that the margins and that room
//   allow, next to the near margin's room.
// Of the two orientations of the paper the one that needs fewer sheets is
// taken; on a tie, landscape (the longer side across).
//
// Millimetres become whole pixels at `dpi`: the margin and the strip to the
// nearest, the paper's sides down to the pixels wholly on it.
#pragma once

#include <vector>

#include "geometry/seam_jumps.h"
#include "print/paper.h"

// The room that every sheet keeps beside its picture, inside the margins:
// for the cut and registration marks on the left, at the top and on the
// right, and for those and the label below (pdf_sheet.h draws them there).
constexpr double kMarkRoomPoints = 3.0;
constexpr double kLabelRoomPoints = 5.0;

// A poster that needs more sheets than this is refused.
constexpr int kMostSheets = 1000;

// The sheets along one side of the paper.
struct SheetAxis {
    int count = 0;            // sheets along this side
    int step = 0;             // mosaic pixels from one rectangle's start to the next one's
    int extent = 0;           // pixels of a rectangle: step + overlap, or the whole mosaic on one sheet
    int place = 0;            // pixels from the paper's near edge to the rectangle
    bool tile_edges = false;  // cut at tile edges
};

struct SheetLayout {
    bool landscape = true;                   // the paper's longer side across
    int paper_width = 0, paper_height = 0;   // pixels, in that orientation
    double page_width = 0, page_height = 0;  // points, rounded to 1/100
    int margin = 0, overlap = 0;             // pixels
    SheetAxis across, down;
    int count() const { return across.count * down.count; }
};

// What the printed poster may do beside cutting the sheets, on request.
struct PrintChoices {
    // Every tile's first and last row and column printed white, in the PDF,
    // the preview and the single sheet (print/clean_seams.h); the tile
    // bitmaps keep them.
    bool clean_seams = false;
    // poster.png's width in pixels; 0: the map's preview, preview_long_side
    // wide (see preview_width_range).
    int preview_width = 0;
};

struct PosterLayout {
    int n = 1;                     // tiles per side
    int tile_width = 0;            // pixels, a multiple of 8
    int tile_height = 0;           // pixels
    double dpi = 600;              // the pictures' resolution
    int preview_long_side = 2000;  // pixels of the map's preview's longer side, at most
    int tile_left = 0, tile_top = 0;  // a tile's place on a sheet cut at tile edges, pixels
    Paper paper;
    PrintChoices choices;
    SeamJumps seam_jumps;  // as the tiles' start points give them, for the map
    SheetLayout sheets;  // from the rest, by poster_layout
};

// The layout of an n x n poster of tiles of `tile_width` x `tile_height`
// pixels at `dpi`, their place on a sheet cut at tile edges `tile_left_mm`
// and `tile_top_mm` from the paper's corner (to the nearest pixel), on
// `paper`.  When the paper leaves no room for a picture, or the poster would
// take more than kMostSheets, `sheets` holds no sheet: see sheet_problem.
PosterLayout poster_layout(int n, int tile_width, int tile_height, double dpi, double tile_left_mm,
                           double tile_top_mm, const Paper &paper);

// The same on paper of `page_width_mm` x `page_height_mm` (its name when it
// is a standard size), with the default margin and no strip.
PosterLayout poster_layout(int n, int tile_width, int tile_height, double dpi, double page_width_mm,
                           double page_height_mm, double tile_left_mm, double tile_top_mm);

enum class SheetProblem { none, no_room, too_many };
SheetProblem sheet_problem(const PosterLayout &layout);

// The sheets the poster would take in each orientation (0: no room), as the
// choice between them saw them.
int sheets_in_orientation(const PosterLayout &layout, bool landscape);

// One sheet: its number (1 to count), column and row (from 0), the mosaic's
// rectangle it shows, and the rectangle's corner on the paper.
struct SheetPlace {
    int number = 0, column = 0, row = 0;
    int x = 0, y = 0, width = 0, height = 0;  // mosaic pixels
    int left = 0, top = 0;                    // pixels from the paper's top-left corner
    bool last_column = false, last_row = false;
};
SheetPlace place_of_sheet(const PosterLayout &layout, int number);

// The tiles whose pixels a sheet shows, rows from the top, each from the left.
std::vector<int> tiles_on_sheet(const PosterLayout &layout, const SheetPlace &sheet);

// A tile's place in the mosaic: its number, column and row (from 0).
struct TilePlace {
    int number = 0, column = 0, row = 0;
};
TilePlace place_of_tile(const PosterLayout &layout, int number);

// Pixels of the pictures' resolution in points and in millimetres, and
// points in pixels (to the nearest).
double to_points(const PosterLayout &layout, double pixels);
double to_millimetres(const PosterLayout &layout, double pixels);
int to_pixels(const PosterLayout &layout, double points);

// The preview: the whole poster, its longer side `preview_long_side` (or the
// poster's own, when smaller) and the other in proportion, rounded.  It is
// never reduced by 255 or more, so that a preview pixel stands for fewer
// than 65536 of the poster's.
struct PreviewSize {
    int width = 0, height = 0;
};
PreviewSize preview_size(const PosterLayout &layout);

// The widths that poster.png may take (--preview-width): from the least
// that keeps a preview pixel under 65536 of the poster's to the poster's
// own width, one preview pixel for each of its pixels.  The poster is wider
// than high, so its width is the longer side.
struct PreviewWidths {
    int least = 0, most = 0;
};
PreviewWidths preview_width_range(const PosterLayout &layout);

// poster.png's size: the map's preview unless choices.preview_width asks
// for another width (within preview_width_range).
PreviewSize png_preview_size(const PosterLayout &layout);
// Whether poster.png is the map's preview (the counts the printer keeps
// while the tiles come), or a picture of its own.
bool png_is_map_preview(const PosterLayout &layout);
