/*
 * Writes page contents as strings of PDF operators: a tile's page with cut marks and label, the
 * assembly map, and a single sheet that holds the whole poster. Positions are in points from the
 * page's bottom-left corner with y upwards, while the layout counts rows from the top, so rows are
 * turned over wherever something is placed. Images are only named here (Tile, Preview, T000 and
 * on), so the page's resources must carry the same names. Colours and line widths stay in force
 * from one operator to the next, which makes the order of the appended pieces matter.
 */
#include "print/pdf_pages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "geometry/tile_files.h"
#include "print/pdf_text.h"

namespace {

// Cut marks: hairlines starting this far from the picture's corner, this long.
constexpr double kMarkGap = 2.0, kMarkLength = 7.0, kMarkWidth = 0.25;
// The tile label: its size, and its baseline below the picture.
constexpr double kLabelSize = 6.5, kLabelDrop = 9.5, kLabelIndent = 12.0;
// The map's margins and text sizes.
constexpr double kMapMargin = 36.0, kTitleSize = 15.0, kTextSize = 9.0, kLeading = 11.5;

// Declared apart from the definition to carry the attribute, by which the compiler checks the
// arguments against the format.
std::string format(const char *f, ...) __attribute__((format(printf, 1, 2)));
// The result is cut at 511 bytes, so text of unbounded length has to be appended outside it.
std::string format(const char *f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

// One line of text at (x, y), UTF-8 in.
std::string text_at(double x, double y, PdfFont font, double size, const std::string &utf8) {
    // The literal is joined on rather than formatted in, so a long line is not cut by format()'s
    // buffer.
    return format("BT /%s %.2f Tf %.2f %.2f Td ", pdf_font_name(font), size, x, y) +
           pdf_literal(win_ansi(utf8)) + " Tj ET\n";
}

// Strokes with whatever colour and width the caller set before.
std::string line(double x0, double y0, double x1, double y1) {
    return format("%.2f %.2f m %.2f %.2f l S\n", x0, y0, x1, y1);
}

// A PDF image fills the unit square; the matrix stretches it to width by height and moves it to
// (x, y), and q and Q keep that matrix from what follows.
std::string draw_image(const char *name, double x, double y, double width, double height) {
    return format("q %.2f 0 0 %.2f %.2f %.2f cm /%s Do Q\n", width, height, x, y, name);
}

// A picture drawn pixel for pixel, its rectangle (in points) drawn in by a
// hundredth of a pixel on every side.  Renderers that paint the pixels whose
// centres fall inside do the same with or without; those that round the
// far edges outwards, as poppler does, would otherwise stretch the picture
// by a pixel and resample it.
std::string draw_exact_image(const PosterLayout &l, const char *name, double x, double y, double width,
                             double height) {
    // Four decimals are needed below: at 300 pixels per inch this inset is 0.0024 point, which two
    // decimals would round away.
    const double in = to_points(l, 0.01);
    return format("q %.4f 0 0 %.4f %.4f %.4f cm /%s Do Q\n", width - 2 * in, height - 2 * in, x + in, y + in, name);
}

// The text cut into lines no wider than `width`; breaks only at plain spaces
// (a no-break space keeps French punctuation with its word).
std::vector<std::string> wrap(const std::string &utf8, PdfFont font, double size, double width) {
    // A word wider than `width` is not split but gets a line of its own, because a line is only
    // closed when it already holds something. Lines stay in UTF-8; only the measuring converts to
    // WinAnsi.
    std::vector<std::string> lines;
    std::string current;
    std::size_t at = 0;
    // The last word ends at the text's size, which puts `at` one past it and ends the loop. Empty
    // text gives no lines.
    while (at <= utf8.size()) {
        std::size_t end = utf8.find(' ', at);
        if (end == std::string::npos) end = utf8.size();
        const std::string word = utf8.substr(at, end - at);
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (!current.empty() && text_width(win_ansi(candidate), font, size) > width) {
            lines.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
        at = end + 1;
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// A poster of one tile has nothing to join, so it gets only printing and trimming.
std::vector<std::string> instructions(const PosterLayout &l) {
    if (l.n == 1)
        return {
            "Impression : la page suivante, en A4 paysage, à 100 % (taille réelle : désactivez « ajuster à la "
            "page »).",
            "Le poster tient sur cette feuille ; rognez-la si vous le voulez au bord du dessin, que marquent les "
            "traits de coupe des coins.",
        };
    return {
        "Impression : tout le document en A4 paysage, à 100 % (taille réelle : désactivez « ajuster à la "
        "page »), une page par feuille. Ce plan ne fait pas partie du poster.",
        "Chaque feuille porte dans sa marge du bas sa page, sa colonne et sa rangée dans le poster, comptées "
        "depuis le coin en haut à gauche, et sa page d'origine imgnnn.bmp.",
        "Rognez chaque feuille au bord du dessin à gauche, sauf dans la colonne de gauche, et en haut, sauf dans "
        "la rangée du haut : les traits de coupe des coins marquent ces bords.",
        "Assemblez dans l'ordre des pages : posez le bord rogné de chaque feuille sur le bord du dessin de sa "
        "voisine de gauche et de celle du dessus, les coins sur les traits de coupe, et collez au dos.",
        "Les raccords ne sont pas parfaits : d'une feuille à sa voisine, le dessin calculé se décale de quelques "
        "pixels (moins d'un millimètre).",
    };
}

}  // namespace

PictureBox picture_box(const PosterLayout &l) {
    PictureBox b;
    b.width = to_points(l, l.tile_width);
    b.height = to_points(l, l.tile_height);
    b.x = to_points(l, l.left);
    // The box's lower edge: on a page 595 points high, a top margin and picture that together take
    // 560 points put it at 35.
    b.y = l.page_height - to_points(l, l.top + l.tile_height);
    return b;
}

std::string poster_title(const PosterLayout &l) { return format("Poster %d × %d", l.n, l.n); }

std::string tile_label(const PosterLayout &l, int number) {
    const TilePlace p = place_of_tile(l, number);
    // Columns and rows count from 0 in the layout and from 1 in print; the page number already
    // counts from 1.
    return poster_title(l) + format(" · page %d sur %d · colonne %d, rangée %d · %s", p.page, l.n * l.n,
                                    p.column + 1, p.row + 1, tile_file_name(number).c_str());
}

std::string tile_page_content(const PosterLayout &l, int number) {
    const PictureBox b = picture_box(l);
    std::string s = draw_exact_image(l, "Tile", b.x, b.y, b.width, b.height);
    s += format("0 G %.2f w\n", kMarkWidth);
    // cx and cy are copies of the box's own values, so the exact comparisons with b.x and b.y tell
    // the sides apart reliably.
    for (const double cx : {b.x, b.x + b.width}) {
        for (const double cy : {b.y, b.y + b.height}) {
            // Outwards from the corner: left of the left edge, above the top.
            const double dx = cx == b.x ? -1 : 1, dy = cy == b.y ? -1 : 1;
            // With the left edge at 20, the mark runs from 18 to 11, leaving the gap free beside
            // the picture.
            s += line(cx + dx * kMarkGap, cy, cx + dx * (kMarkGap + kMarkLength), cy);
            s += line(cx, cy + dy * kMarkGap, cx, cy + dy * (kMarkGap + kMarkLength));
        }
    }
    s += "0 g\n" + text_at(b.x + kLabelIndent, b.y - kLabelDrop, PdfFont::regular, kLabelSize, tile_label(l, number));
    return s;
}

std::string map_page_content(const PosterLayout &l) {
    const double width = l.page_width - 2 * kMapMargin;
    // Wrapped before anything is placed, since the number of lines decides how much height is left
    // for the picture.
    std::vector<std::string> lines;
    for (const std::string &paragraph : instructions(l))
        for (const std::string &w : wrap(paragraph, PdfFont::regular, kTextSize, width)) lines.push_back(w);

    std::string s = "0 g\n";
    const double title_y = l.page_height - kMapMargin - kTitleSize * 0.75;
    s += text_at(kMapMargin, title_y, PdfFont::bold, kTitleSize,
                 poster_title(l) + (l.n == 1 ? " page A4 paysage" : " pages A4 paysage") + " : plan d'assemblage");
    s += text_at(kMapMargin, title_y - 15, PdfFont::regular, kTextSize,
                 "Les bassins d'attraction de la méthode de Newton pour (z - 1)(z² + z + 1/2) = 0. Chaque case est "
                 "une feuille : son numéro de page et sa page d'origine.");

    // The picture between the title and the instructions, fitted and centred.
    const double top = title_y - 26, bottom = kMapMargin * 0.8 + lines.size() * kLeading + 10;
    // The whole poster has the same aspect as one tile, being n tiles each way.
    const double aspect = static_cast<double>(l.tile_width) / l.tile_height;
    // Fitted to the width first, then to the height if that is too tall: in 500 by 300 points with
    // aspect 1.5, the full width would need 333 points of height, so the picture becomes 450 by
    // 300.
    double pw = width, ph = width / aspect;
    if (ph > top - bottom) {
        ph = top - bottom;
        pw = ph * aspect;
    }
    const double px = (l.page_width - pw) / 2, py = bottom + (top - bottom - ph) / 2;
    s += draw_image("Preview", px, py, pw, ph);

    // The grid of pages, and each cell's page and tile.
    const double cw = pw / l.n, ch = ph / l.n;
    s += "0.8 0 0 RG 0.6 w\n";
    for (int k = 0; k <= l.n; ++k) {
        s += line(px + k * cw, py, px + k * cw, py + ph);
        s += line(px, py + k * ch, px + pw, py + k * ch);
    }
    // A sixth or so of the cell's height, within limits: a cell 50 points high gives 8, one of 20
    // is raised to 5.5, one of 100 is held at 11.
    const double size = std::clamp(ch * 0.16, 5.5, 11.0);
    for (int page = 1; page <= l.n * l.n; ++page) {
        const TilePlace p = place_of_page(l, page);
        const std::string number = std::to_string(page);
        std::string file = tile_file_name(p.number);
        // Drops the four characters of the extension.
        file = file.substr(0, file.size() - 4);
        const double boxw = std::max(text_width(number, PdfFont::bold, size), text_width(file, PdfFont::regular, size));
        // The label's top-left corner, 2 points inside the cell; row 0 lies at the top of the
        // picture.
        const double x = px + p.column * cw + 2, y = py + ph - p.row * ch - 2;
        // The rectangle grows upwards from its lower edge: with y at 200 and size 10 it starts at
        // 177 and is 23 high, and holds the baselines at 190 and 180.
        s += format("1 g %.2f %.2f %.2f %.2f re f\n", x, y - 2.1 * size - 2, boxw + 3, 2.1 * size + 2);
        // Text is painted in the fill colour, which the box has just left white.
        s += "0.8 0 0 rg\n";
        s += text_at(x + 1.5, y - size, PdfFont::bold, size, number);
        s += "0 g\n";
        s += text_at(x + 1.5, y - 2 * size, PdfFont::regular, size, file);
    }
    // The frame comes last, so its black covers the outer lines of the red grid.
    s += "0 G\n" + format("%.2f %.2f %.2f %.2f re S\n", px, py, pw, ph);

    // `bottom` grows with the number of lines, so the last baseline stays at 31.3 points however
    // many there are.
    double y = bottom - 10 - kTextSize;
    for (const std::string &text : lines) {
        s += text_at(kMapMargin, y, PdfFont::regular, kTextSize, text);
        y -= kLeading;
    }
    return s;
}

// Widened to double before multiplying, so a large poster cannot overflow an int.
double single_sheet_width(const PosterLayout &l) { return to_points(l, static_cast<double>(l.n) * l.tile_width); }
double single_sheet_height(const PosterLayout &l) { return to_points(l, static_cast<double>(l.n) * l.tile_height); }

// With its slash, and padded to three digits: tile 7 is /T007.
std::string single_sheet_image_name(int number) { return format("/T%03d", number); }

std::string single_sheet_content(const PosterLayout &l) {
    std::string s;
    const double w = to_points(l, l.tile_width), h = to_points(l, l.tile_height);
    for (int number = 0; number < l.n * l.n; ++number) {
        const TilePlace p = place_of_tile(l, number);
        // The + 1 skips the name's slash, since draw_exact_image writes one itself. Row 0 goes to
        // the top: with n = 3 its lower edge is at 2 * h, and row 2 lies at 0.
        s += draw_exact_image(l, single_sheet_image_name(number).c_str() + 1, p.column * w, (l.n - 1 - p.row) * h, w,
                              h);
    }
    return s;
}
