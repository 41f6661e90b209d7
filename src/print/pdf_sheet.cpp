#include "print/pdf_sheet.h"

#include <algorithm>
#include <vector>

#include "geometry/tile_files.h"

namespace {

// In points: the gap between the picture and every mark, the marks'
// thickness, the gap between the registration line and the label, the
// label's distance from the strokes beside it, and its largest size.
constexpr double kGap = 1.0, kThickness = 0.25, kLabelGap = 0.75, kLabelIndent = 4.0, kLabelLargest = 6.5;
// More tiles than this on a sheet are named by their first and last.
constexpr std::size_t kTilesNamed = 4;

std::string tiles_text(const std::vector<int> &tiles) {
    if (tiles.size() > kTilesNamed)
        return pdf_format("%zu pages, de %s à %s", tiles.size(), tile_file_name(tiles.front()).c_str(),
                          tile_file_name(tiles.back()).c_str());
    std::string text;
    for (int tile : tiles) text += (text.empty() ? "" : ", ") + tile_file_name(tile);
    return text;
}

}  // namespace

std::string poster_title(const PosterLayout &l) { return pdf_format("Poster %d × %d", l.n, l.n); }

std::string paper_in_use(const PosterLayout &l) {
    return l.paper.name + (l.sheets.landscape ? " paysage" : " portrait");
}

std::string sheet_label(const PosterLayout &l, int sheet) {
    const SheetPlace s = place_of_sheet(l, sheet);
    return poster_title(l) + pdf_format(" · page %d sur %d · colonne %d, rangée %d · ", s.number, l.sheets.count(),
                                        s.column + 1, s.row + 1) +
           tiles_text(tiles_on_sheet(l, s));
}

std::string tile_image_name(int number) { return pdf_format("/T%03d", number); }

void sheet_page_content(const PosterLayout &l, int sheet, PdfContent &c) {
    const SheetPlace s = place_of_sheet(l, sheet);
    const int a = s.left, b = s.top, w = s.width, h = s.height;
    const int paper_w = l.sheets.paper_width, paper_h = l.sheets.paper_height, m = l.sheets.margin;

    // The picture: every tile it shows, clipped to its rectangle.
    for (int tile : tiles_on_sheet(l, s)) {
        const TilePlace t = place_of_tile(l, tile);
        const long x = a + static_cast<long>(t.column) * l.tile_width - s.x;
        const long y = b + static_cast<long>(t.row) * l.tile_height - s.y;
        c.image_pixels(tile_image_name(tile).substr(1), x, y, l.tile_width, l.tile_height, a, b, w, h);
    }

    const int gap = to_pixels(l, kGap), t = std::max(1, to_pixels(l, kThickness)), half = t / 2;
    const int below = b + h + gap;  // the registration line's top row
    c.raw("0 g");
    // The registration lines, across and down the whole sheet.
    c.fill_pixels(m, below, paper_w - 2 * m, t);
    c.fill_pixels(a - gap - t, m, t, paper_h - 2 * m);
    // The cut marks, to the margins.
    for (const int x : {a, a + w}) c.fill_pixels(x - half, m, t, b - gap - m);
    c.fill_pixels(a - half, below, t, paper_h - m - below);
    if (s.last_column) c.fill_pixels(a + w - half, below, t, paper_h - m - below);
    for (const int y : {b, b + h}) c.fill_pixels(a + w + gap, y - half, paper_w - m - (a + w + gap), t);
    c.fill_pixels(m, b - half, a - gap - m, t);
    if (s.last_row) c.fill_pixels(m, b + h - half, a - gap - m, t);
    // The join marks, across the registration lines.
    const int join_x = a + l.sheets.across.step, join_y = b + l.sheets.down.step;
    if (!s.last_column) {
        c.fill_pixels(join_x - half, b + h + gap / 2, t, paper_h - m - (b + h + gap / 2));
        if (join_x != a + w) c.fill_pixels(a + w - half, below, t, paper_h - m - below);
    }
    if (!s.last_row) {
        c.fill_pixels(m, join_y - half, a - gap / 2 - m, t);
        if (join_y != b + h) c.fill_pixels(m, b + h - half, a - gap - m, t);
    }

    // The label below the line, as large as the room allows, between the
    // strokes there: right of the left cut mark, or, on a last column that
    // leaves more paper beyond its picture, right of the right one.
    const std::string label = sheet_label(l, sheet);
    const double indent = to_points(l, to_pixels(l, kLabelIndent)), end = to_points(l, paper_w - m);
    const int next_stroke = s.last_column ? a + w : std::min(join_x, a + w);
    double left = to_points(l, a) + indent, right = std::min(to_points(l, next_stroke) - indent, end);
    if (s.last_column && end - (to_points(l, a + w) + indent) > right - left) {
        left = to_points(l, a + w) + indent;
        right = end;
    }
    const double top = to_points(l, below + t) + kLabelGap, bottom = to_points(l, paper_h - m);
    const double per_point = c.fonts().ascent(PdfFont::regular) + c.fonts().descent(PdfFont::regular);
    const double at_one = c.text_width(PdfFont::regular, 1, label);
    const double size = std::min({kLabelLargest, (bottom - top) / per_point, (right - left) / at_one});
    if (size <= 0) return;  // a paper too small for any label
    const double baseline = top + c.fonts().ascent(PdfFont::regular) * size;
    c.text(left, l.sheets.page_height - baseline, PdfFont::regular, size, label);
}
