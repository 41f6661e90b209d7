/*
 * Draws every tile, then the crop marks, then the title into one content stream. Tiles and marks
 * are placed in pixels from the page's top-left corner, all offset by the same border, so they
 * stay aligned with one another. The title is laid out in points and its height is flipped at the
 * end, since text is placed from the bottom of the page.
 */
#include "print/pdf_single_sheet.h"

#include <algorithm>

#include "geometry/tile_files.h"
#include "print/pdf_sheet.h"

namespace {

// In points: the marks' gap from the picture (3 mm) and from the page's edge
// (5 mm), their thickness; the title's size.
constexpr double kMarkGap = 3 * 72 / 25.4, kEdgeGap = 5 * 72 / 25.4, kThickness = 0.25, kTitleSize = 9.0;

}  // namespace

std::string single_sheet_title(const PosterLayout &l) {
    const double width_mm = to_millimetres(l, static_cast<double>(l.n) * l.tile_width);
    const double height_mm = to_millimetres(l, static_cast<double>(l.n) * l.tile_height);
    const std::string tiles = l.n == 1 ? tile_file_name(0)
                                       : tile_file_name(0) + " à " + tile_file_name(l.n * l.n - 1);
    return poster_title(l) + " · " + millimetres_text(width_mm) + " × " + millimetres_text(height_mm) +
           pdf_format(" mm à %.0f dpi · ", l.dpi) + tiles;
}

void single_sheet_content(const PosterLayout &l, PdfContent &c) {
    const int border = single_sheet_border(l);
    const int w = l.n * l.tile_width, h = l.n * l.tile_height;
    for (int number = 0; number < l.n * l.n; ++number) {
        const TilePlace p = place_of_tile(l, number);
        const int x = border + p.column * l.tile_width, y = border + p.row * l.tile_height;
        c.image_pixels(tile_image_name(number).substr(1), x, y, l.tile_width, l.tile_height, x, y, l.tile_width,
                       l.tile_height);
    }
    const int gap = to_pixels(l, kMarkGap), edge = to_pixels(l, kEdgeGap);
    // At 600 dpi, with a border of 300 pixels, the gaps are about 71 and 118 pixels, which leaves
    // strokes about 111 long. The minimum of 1 keeps the strokes from vanishing at a low
    // resolution.
    const int t = std::max(1, to_pixels(l, kThickness)), half = t / 2, length = border - gap - edge;
    c.raw("0 g");
    for (const int x : {border, border + w}) {
        c.fill_pixels(x - half, edge, t, length);
        c.fill_pixels(x - half, border + h + gap, t, length);
    }
    for (const int y : {border, border + h}) {
        c.fill_pixels(edge, y - half, length, t);
        c.fill_pixels(border + w + gap, y - half, length, t);
    }
    // The title between the crop marks below the picture, smaller when the
    // poster is too narrow for it.
    const std::string title = single_sheet_title(l);
    const double left = to_points(l, border + gap), room = to_points(l, w - 2 * gap);
    // Text width grows in proportion to size, so the room divided by the width at size 1 is the
    // largest size that fits.
    const double size = std::min(kTitleSize, room / c.text_width(PdfFont::regular, 1, title));
    const double baseline = to_points(l, border + h + gap) + c.fonts().ascent(PdfFont::regular) * size;
    c.text(left, single_sheet_height(l) - baseline, PdfFont::regular, size, title);
}
