#include "print/poster_layout.h"

#include <algorithm>
#include <cmath>

#include "geometry/tile_numbers.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;

double hundredths(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace

PosterLayout poster_layout(int n, int tile_width, int tile_height, double dpi, double page_width_mm,
                           double page_height_mm, double margin_left_mm, double margin_top_mm) {
    PosterLayout l;
    l.n = n;
    l.tile_width = tile_width;
    l.tile_height = tile_height;
    l.dpi = dpi;
    l.page_width = hundredths(page_width_mm / kMmPerInch * kPointsPerInch);
    l.page_height = hundredths(page_height_mm / kMmPerInch * kPointsPerInch);
    l.left = static_cast<int>(std::lround(margin_left_mm / kMmPerInch * dpi));
    l.top = static_cast<int>(std::lround(margin_top_mm / kMmPerInch * dpi));
    return l;
}

TilePlace place_of_tile(const PosterLayout &l, int number) {
    TilePlace p;
    p.number = number;
    p.column = tile_column(l.n, number);
    p.row = tile_row(l.n, number);
    p.page = l.n * p.row + p.column + 1;
    return p;
}

TilePlace place_of_page(const PosterLayout &l, int page) {
    const int column = (page - 1) % l.n, row = (page - 1) / l.n;
    return place_of_tile(l, tile_number(l.n, column, row));
}

double to_points(const PosterLayout &l, double pixels) { return pixels * kPointsPerInch / l.dpi; }

PreviewSize preview_size(const PosterLayout &l) {
    const long across = static_cast<long>(l.n) * l.tile_width, down = static_cast<long>(l.n) * l.tile_height;
    const long longer = std::max(across, down);
    const long side = std::clamp<long>(l.preview_long_side, (longer + 254) / 255, longer);
    const double scale = static_cast<double>(side) / static_cast<double>(longer);
    PreviewSize s;
    s.width = std::max(1, static_cast<int>(std::lround(static_cast<double>(across) * scale)));
    s.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(down) * scale)));
    return s;
}
