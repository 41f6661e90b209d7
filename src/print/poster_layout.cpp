/*
 * Turns tile sizes, a resolution and a paper into the pixel geometry of a printed poster.
 * poster_layout fills in the measures first, then sheets_for tries both orientations, solving each
 * paper side on its own through along, and the better result is stored in the layout. The later
 * queries derive sheet rectangles, tile lists, unit conversions and preview sizes from that stored
 * layout without changing it. A count of 0 stands for paper with no room, and place_of_sheet must
 * not be asked about such a layout.
 */
#include "print/poster_layout.h"

#include <algorithm>
#include <cmath>

#include "geometry/tile_numbers.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;

double hundredths(double value) { return std::round(value * 100.0) / 100.0; }

int nearest_pixels(double mm, double dpi) { return static_cast<int>(std::lround(mm / kMmPerInch * dpi)); }

// The pixels wholly on a side of `mm`; the sides of the American papers are
// whole inches, which the division may leave a hair short of.
int pixels_on(double mm, double dpi) { return static_cast<int>(std::floor(mm / kMmPerInch * dpi + 1e-6)); }

// Rounds up, so that a room for marks is never short: 5 points at 600 dpi are 41.67 pixels, hence
// 42. The small subtraction keeps a whole result, such as 3 points giving 25, from becoming 26
// through floating-point error.
int pixels_of_points(double points, double dpi) {
    return static_cast<int>(std::ceil(points / kPointsPerInch * dpi - 1e-9));
}

// One side of the paper and what must fit along it.
struct Side {
    int paper = 0;       // pixels on the paper
    int margin = 0;      // on both ends
    int near_room = 0;   // the marks' room at the start (left, top)
    int far_room = 0;    // at the end (right; below: the label's too)
    int tile_place = 0;  // a tile's place when cut at tile edges
    int tile = 0;        // a tile's pixels along this side
    int tiles = 0;       // tiles along this side
    int overlap = 0;
};

// Rounds up only for a non-negative `a` and a positive `b`, which along ensures before calling.
long ceil_div(long a, long b) { return (a + b - 1) / b; }

// The sheets along one side; count 0 when the paper leaves no room.
SheetAxis along(const Side &s) {
    SheetAxis a;
    const long mosaic = static_cast<long>(s.tile) * s.tiles;
    const int far_limit = s.paper - s.margin - s.far_room;  // a rectangle ends by here
    // The tiles' own place serves only if it clears both the margin and the marks; otherwise the
    // rectangle starts at the nearest place that does.
    if (s.tile_place - s.margin >= s.near_room) {
        a.place = s.tile_place;
        a.tile_edges = true;
        if (s.tile_place + mosaic <= far_limit) {
            a.count = 1;
            a.step = a.extent = static_cast<int>(mosaic);
            return a;
        }
        // Whole tiles that fit once the strip is set aside. With too little room this is 0 or
        // negative, and the test below falls through to cutting anywhere.
        const int tiles = (far_limit - s.tile_place - s.overlap) / s.tile;
        // A step at least as long as the strip keeps any pixel from lying on three sheets.
        if (tiles >= 1 && tiles * s.tile >= s.overlap) {
            a.step = tiles * s.tile;
            a.extent = a.step + s.overlap;
            a.count = static_cast<int>(ceil_div(mosaic - s.overlap, a.step));
            return a;
        }
    }
    // Drops the place and the tile_edges flag that the attempt above may have set.
    a = SheetAxis{};
    a.place = s.margin + s.near_room;
    const int longest = far_limit - a.place;
    if (longest < 1) return SheetAxis{};
    if (mosaic <= longest) {
        a.count = 1;
        a.step = a.extent = static_cast<int>(mosaic);
        return a;
    }
    a.extent = longest;
    a.step = longest - s.overlap;
    // A strip wider than the rest of the rectangle would put a pixel on
    // three sheets.
    if (a.step < std::max(1, s.overlap)) return SheetAxis{};
    // `count` sheets cover count * step + overlap pixels, so the strip is taken off before
    // dividing. With a mosaic of 3900, an extent of 2000 and a strip of 100, the step is 1900 and
    // 3800 / 1900 gives 2 sheets; dividing 3900 would add a third showing only pixels already
    // printed.
    a.count = static_cast<int>(ceil_div(mosaic - s.overlap, a.step));
    return a;
}

SheetLayout sheets_for(const PosterLayout &l, bool landscape) {
    const Paper &p = l.paper;
    const double long_mm = std::max(p.width_mm, p.height_mm), short_mm = std::min(p.width_mm, p.height_mm);
    const double across_mm = landscape ? long_mm : short_mm, down_mm = landscape ? short_mm : long_mm;
    SheetLayout s;
    s.landscape = landscape;
    s.paper_width = pixels_on(across_mm, l.dpi);
    s.paper_height = pixels_on(down_mm, l.dpi);
    // Taken from the millimetres rather than the whole pixels, which would lose a fraction: 297 mm
    // is 841.89 points, but 7015 pixels at 600 dpi.
    s.page_width = hundredths(across_mm / kMmPerInch * kPointsPerInch);
    s.page_height = hundredths(down_mm / kMmPerInch * kPointsPerInch);
    s.margin = nearest_pixels(p.margin_mm, l.dpi);
    s.overlap = nearest_pixels(p.overlap_mm, l.dpi);
    const int marks = pixels_of_points(kMarkRoomPoints, l.dpi), label = pixels_of_points(kLabelRoomPoints, l.dpi);
    s.across = along({s.paper_width, s.margin, marks, marks, l.tile_left, l.tile_width, l.n, s.overlap});
    s.down = along({s.paper_height, s.margin, marks, label, l.tile_top, l.tile_height, l.n, s.overlap});
    // One side without room makes the orientation useless, so both axes are emptied together.
    if (s.across.count == 0 || s.down.count == 0) s.across = s.down = SheetAxis{};
    return s;
}

}  // namespace

PosterLayout poster_layout(int n, int tile_width, int tile_height, double dpi, double tile_left_mm,
                           double tile_top_mm, const Paper &paper) {
    PosterLayout l;
    l.n = n;
    l.tile_width = tile_width;
    l.tile_height = tile_height;
    l.dpi = dpi;
    l.tile_left = nearest_pixels(tile_left_mm, dpi);
    l.tile_top = nearest_pixels(tile_top_mm, dpi);
    l.paper = paper;
    // sheets_for reads the fields set above, so they must be complete by now; it does not read
    // `sheets`.
    const SheetLayout wide = sheets_for(l, true), tall = sheets_for(l, false);
    // Portrait wins only with strictly fewer sheets or when landscape has none. If neither has
    // room, the empty landscape result is kept, which sheet_problem reports as no_room.
    l.sheets = tall.count() > 0 && (wide.count() == 0 || tall.count() < wide.count()) ? tall : wide;
    return l;
}

PosterLayout poster_layout(int n, int tile_width, int tile_height, double dpi, double page_width_mm,
                           double page_height_mm, double tile_left_mm, double tile_top_mm) {
    return poster_layout(n, tile_width, tile_height, dpi, tile_left_mm, tile_top_mm,
                         paper_of_size(page_width_mm, page_height_mm));
}

SheetProblem sheet_problem(const PosterLayout &l) {
    if (l.sheets.count() == 0) return SheetProblem::no_room;
    // Exactly kMostSheets is still accepted.
    return l.sheets.count() > kMostSheets ? SheetProblem::too_many : SheetProblem::none;
}

int sheets_in_orientation(const PosterLayout &l, bool landscape) { return sheets_for(l, landscape).count(); }

SheetPlace place_of_sheet(const PosterLayout &l, int number) {
    const SheetAxis &across = l.sheets.across, &down = l.sheets.down;
    SheetPlace s;
    s.number = number;
    // Numbers start at 1, hence the subtraction: with 3 columns, sheet 5 is at column 1, row 1.
    s.column = (number - 1) % across.count;
    s.row = (number - 1) / across.count;
    s.x = s.column * across.step;
    s.y = s.row * down.step;
    // The last rectangle stops at the mosaic's end: with a step of 1900, an extent of 2000 and a
    // mosaic of 3500, the second sheet is 1600 wide.
    s.width = std::min(across.extent, l.n * l.tile_width - s.x);
    s.height = std::min(down.extent, l.n * l.tile_height - s.y);
    s.left = across.place;
    s.top = down.place;
    s.last_column = s.column == across.count - 1;
    s.last_row = s.row == down.count - 1;
    return s;
}

std::vector<int> tiles_on_sheet(const PosterLayout &l, const SheetPlace &s) {
    std::vector<int> tiles;
    // The range ends at the tile of the last pixel shown, hence the - 1: a rectangle ending
    // exactly at a tile edge does not list the next tile. A tile within a shared strip is listed
    // for both sheets.
    for (int row = s.y / l.tile_height; row <= (s.y + s.height - 1) / l.tile_height; ++row)
        for (int column = s.x / l.tile_width; column <= (s.x + s.width - 1) / l.tile_width; ++column)
            tiles.push_back(tile_number(l.n, column, row));
    return tiles;
}

TilePlace place_of_tile(const PosterLayout &l, int number) {
    TilePlace p;
    p.number = number;
    p.column = tile_column(l.n, number);
    p.row = tile_row(l.n, number);
    return p;
}

double to_points(const PosterLayout &l, double pixels) { return pixels * kPointsPerInch / l.dpi; }
double to_millimetres(const PosterLayout &l, double pixels) { return pixels * kMmPerInch / l.dpi; }
int to_pixels(const PosterLayout &l, double points) {
    return static_cast<int>(std::lround(points / kPointsPerInch * l.dpi));
}

namespace {

// The preview whose longer side is `long_side`, within the reduction's range.
PreviewSize preview_of_side(const PosterLayout &l, long long_side) {
    const long across = static_cast<long>(l.n) * l.tile_width, down = static_cast<long>(l.n) * l.tile_height;
    const long longer = std::max(across, down);
    // The lower bound is a 255th of the longer side, rounded up (12000 pixels give 48); the upper
    // one prevents enlarging.
    const long side = std::clamp<long>(long_side, (longer + 254) / 255, longer);
    const double scale = static_cast<double>(side) / static_cast<double>(longer);
    PreviewSize s;
    // A very elongated poster could round its shorter side to 0, so at least one pixel is kept.
    s.width = std::max(1, static_cast<int>(std::lround(static_cast<double>(across) * scale)));
    s.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(down) * scale)));
    return s;
}

}  // namespace

PreviewSize preview_size(const PosterLayout &l) { return preview_of_side(l, l.preview_long_side); }

PreviewWidths preview_width_range(const PosterLayout &l) {
    const long across = static_cast<long>(l.n) * l.tile_width;
    // The same bounds as the clamp in preview_of_side; if they differed, a width accepted here
    // could be altered there.
    return {static_cast<int>((across + 254) / 255), static_cast<int>(across)};
}

bool png_is_map_preview(const PosterLayout &l) {
    // Asking for exactly the map preview's width counts as asking for the map preview.
    return l.choices.preview_width == 0 || l.choices.preview_width == preview_size(l).width;
}

PreviewSize png_preview_size(const PosterLayout &l) {
    // The requested width is passed as the longer side, so it becomes the width only because the
    // poster is wider than high.
    return png_is_map_preview(l) ? preview_size(l) : preview_of_side(l, l.choices.preview_width);
}
