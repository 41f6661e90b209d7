/*
 * Derives the single sheet's page size from the tile grid plus a border on each side, in points
 * and in millimetres.
 */
#include "print/single_sheet_size.h"

namespace {

// The border, in points.
constexpr double kBorder = 36.0;

}  // namespace

int single_sheet_border(const PosterLayout &l) { return to_pixels(l, kBorder); }

double single_sheet_width(const PosterLayout &l) {
    // The border is already whole pixels when doubled: at 600 dpi, 300 pixels a side add 600
    // pixels, or 72 points.
    return to_points(l, static_cast<double>(l.n) * l.tile_width + 2 * single_sheet_border(l));
}
double single_sheet_height(const PosterLayout &l) {
    return to_points(l, static_cast<double>(l.n) * l.tile_height + 2 * single_sheet_border(l));
}
double single_sheet_width_mm(const PosterLayout &l) {
    return to_millimetres(l, static_cast<double>(l.n) * l.tile_width + 2 * single_sheet_border(l));
}
double single_sheet_height_mm(const PosterLayout &l) {
    return to_millimetres(l, static_cast<double>(l.n) * l.tile_height + 2 * single_sheet_border(l));
}
