#include "print/pdf_map.h"

#include <algorithm>
#include <cmath>

#include "geometry/tile_files.h"
#include "print/pdf_sheet.h"

namespace {

// The sizes in points on paper whose short side is at least kFullSize
// (210 mm); smaller paper shrinks them.
constexpr double kMapMargin = 36.0, kTitleSize = 15.0, kTextSize = 9.0, kLeading = 1.28;
constexpr double kFullSize = 595.0;

// The text cut into lines no wider than `width`; breaks only at plain spaces
// (a no-break space keeps French punctuation with its word).
std::vector<std::string> wrap(const PdfContent &c, const std::string &utf8, PdfFont font, double size,
                              double width) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t at = 0;
    while (at <= utf8.size()) {
        std::size_t end = utf8.find(' ', at);
        if (end == std::string::npos) end = utf8.size();
        const std::string word = utf8.substr(at, end - at);
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (!current.empty() && c.text_width(font, size, candidate) > width) {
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

// The start of column (or row) k of the joined poster, in mosaic pixels:
// where sheet k's trimmed edge lies, the mosaic's end after the last.
long cell_start(const SheetAxis &axis, int k, long mosaic) {
    return k >= axis.count ? mosaic : static_cast<long>(k) * axis.step;
}

// A white box behind a number, so that it reads over any grey.
void boxed_text(PdfContent &c, double x, double top, PdfFont font, double size, const std::string &text) {
    const double width = c.text_width(font, size, text);
    c.raw(pdf_format("1 g %.2f %.2f %.2f %.2f re f 0 g", x, top - 1.1 * size, width + 2, 1.1 * size));
    c.text(x + 1, top - 0.85 * size, font, size, text);
}

// "A à B pixels" of the least and the most jump, or "A pixels" when they
// read the same (to a tenth); the farther in millimetres too, once it
// comes to a tenth of one.
std::string jumps_text(const PosterLayout &l, double least, double most) {
    const std::string a = millimetres_text(least), b = millimetres_text(most);
    const double far = std::max(std::abs(least), std::abs(most));
    const double mm = to_millimetres(l, far);
    return (a == b ? a : a + " à " + b) + (far >= 2 ? " pixels" : " pixel") +
           (mm >= 0.1 ? " (" + millimetres_text(mm) + " mm)" : std::string());
}

// The seams as they print: the drawing's jump from one tile to the next
// (geometry/seam_jumps.h), and the tiles' unfiltered edges, printed as they
// are or as paper (clean_seams.h).
std::string seam_paragraph(const PosterLayout &l) {
    const SeamJumps &j = l.seam_jumps;
    std::string text;
    if (j.any)
        text = "Les raccords ne sont pas parfaits : d'une page d'origine à sa voisine, le dessin calculé saute de " +
               jumps_text(l, j.across_least, j.across_most) + " en largeur et de " +
               jumps_text(l, j.down_least, j.down_most) + " en hauteur ; un saut négatif répète une bande du dessin. ";
    const std::string edges = l.n > 1 ? "chaque page d'origine" : "la page d'origine";
    if (l.choices.clean_seams)
        return text + "La première et la dernière rangée et colonne de " + edges +
               ", que le filtre du dessin ne peut pas juger, sont imprimées en blanc (option --clean-seams)" +
               (j.any ? " : chaque raccord se voit comme une fine ligne blanche." : ".");
    return text + "La première et la dernière rangée et colonne de " + edges +
           ", que le filtre du dessin ne peut pas juger, sont imprimées telles que calculées, à moitié noires" +
           (j.any ? " : chaque raccord se voit comme une fine ligne pointillée" : "") +
           " (l'option --clean-seams les imprime en blanc).";
}

}  // namespace

std::vector<std::string> map_instructions(const PosterLayout &l) {
    const int sheets = l.sheets.count();
    const std::string paper = l.paper.name + (l.sheets.landscape ? " en paysage" : " en portrait");
    std::vector<std::string> text;
    const std::string pages = sheets == 1 ? "la page 1" : pdf_format("les pages 1 à %d", sheets);
    text.push_back("Impression : " + pages + " de ce document sur papier " + paper +
                   ", à 100 % (taille réelle : désactivez « ajuster à la page »), une page par feuille. Ce plan, "
                   "la page " + std::to_string(sheets + 1) + ", ne fait pas partie du poster.");
    text.push_back("Chaque feuille porte sous le dessin son numéro de page, sa colonne et sa rangée dans le poster, "
                   "comptées depuis le coin en haut à gauche, et les pages d'origine imgnnn.bmp dont elle montre le "
                   "dessin.");
    if (sheets == 1) {
        text.push_back("Le poster tient sur cette feuille ; rognez-la si vous le voulez le long des traits de "
                       "coupe, qui prolongent les bords du dessin.");
    } else {
        const bool strip = l.sheets.overlap > 0;
        text.push_back(
            "Les repères : les traits de coupe prolongent les bords du dessin ; une ligne court sous le dessin et "
            "une autre à sa gauche, et les repères de collage, qui traversent ces lignes, marquent où commence la "
            "feuille suivante, à droite et en dessous." +
            (strip ? " Deux feuilles voisines partagent une bande de collage de " +
                         millimetres_text(to_millimetres(l, l.sheets.overlap)) +
                         " mm, entre ce repère et le bord du dessin."
                   : std::string()));
        text.push_back("Rognez chaque feuille hors de la colonne de gauche le long de ses traits de coupe de gauche, "
                       "et chaque feuille hors de la rangée du haut le long de ceux du haut. Ne rognez rien d'autre "
                       "pour l'instant : les autres marges portent les repères.");
        text.push_back(
            "Assemblez dans l'ordre des pages, rangée par rangée depuis le haut. Posez chaque feuille sur sa voisine "
            "de gauche, le bord rogné sur le repère de collage du bas de celle-ci et la ligne sous le dessin dans le "
            "prolongement de la sienne. Dans la colonne de gauche, posez le bord rogné du haut sur le repère de "
            "collage de la marge de gauche de la feuille du dessus, la ligne de gauche dans le prolongement de la "
            "sienne. " +
            std::string(strip ? "Collez sur la bande de collage, sous le bord rogné."
                              : "Collez au dos avec du ruban adhésif, bord à bord."));
        text.push_back("Pour finir, rognez le long des traits de coupe la marge de droite de la dernière colonne et "
                       "celle du bas de la dernière rangée, puis, si vous le voulez, celles de gauche et du haut.");
    }
    text.push_back(seam_paragraph(l));
    return text;
}

void map_page_content(const PosterLayout &l, PdfContent &c) {
    const double page_w = l.sheets.page_width, page_h = l.sheets.page_height;
    const double short_side = std::min(page_w, page_h);
    const double margin = std::max(to_points(l, l.sheets.margin), std::min(kMapMargin, short_side / 12));
    const double width = page_w - 2 * margin;
    const long across = static_cast<long>(l.n) * l.tile_width, down = static_cast<long>(l.n) * l.tile_height;
    const SheetAxis &columns = l.sheets.across, &rows = l.sheets.down;

    // The text at its size, shrunk until the picture keeps at least half
    // the page's height.
    double scale = std::min(1.0, short_side / kFullSize);
    const std::string title = poster_title(l) + pdf_format(" sur %d page%s ", l.sheets.count(),
                                                           l.sheets.count() > 1 ? "s" : "") +
                              paper_in_use(l) + " : plan d'assemblage";
    const std::string subtitle =
        "Les bassins d'attraction de la méthode de Newton pour (z - 1)(z² + z + 1/2) = 0. Chaque case est une "
        "feuille, numérotée comme sa page dans ce document ; en pointillé, les pages d'origine imgnnn.bmp.";
    std::vector<std::string> heading, lines;
    double title_size = 0, size = 0;
    for (;; scale *= 0.9) {
        title_size = kTitleSize * scale;
        size = kTextSize * scale;
        heading = wrap(c, subtitle, PdfFont::regular, size, width);
        lines.clear();
        for (const std::string &paragraph : map_instructions(l))
            for (const std::string &w : wrap(c, paragraph, PdfFont::regular, size, width)) lines.push_back(w);
        const double text = title_size + (heading.size() + lines.size() + 2) * size * kLeading;
        if (text <= (page_h - 2 * margin) / 2 || scale < 0.2) break;
    }
    const double leading = size * kLeading;

    c.raw("0 g");
    double y = page_h - margin - title_size * 0.75;
    c.text(margin, y, PdfFont::bold, title_size, title);
    y -= title_size * 0.5;
    for (const std::string &line : heading) c.text(margin, y -= leading, PdfFont::regular, size, line);

    // The picture between the heading and the instructions, fitted and
    // centred, with room above it and on its left for the numbers of the
    // columns and rows.
    const double number_size = std::max(4.0, size * 0.9);
    const double top = y - leading, bottom = margin + lines.size() * leading + leading;
    const double strip_left = c.text_width(PdfFont::bold, number_size, std::to_string(rows.count)) + 4;
    const double strip_top = number_size * 1.4;
    const double aspect = static_cast<double>(across) / static_cast<double>(down);
    double pw = width - 2 * strip_left, ph = pw / aspect;
    if (ph > top - bottom - strip_top) {
        ph = top - bottom - strip_top;
        pw = ph * aspect;
    }
    const double px = (page_w - pw) / 2, py = bottom + (top - strip_top - bottom - ph) / 2;
    c.image_points("Preview", px, py, pw, ph);
    const double sx = pw / static_cast<double>(across), sy = ph / static_cast<double>(down);

    // The tiles' edges, dashed, under the sheets' grid.
    c.raw("0.45 G 0.4 w [3 2] 0 d");
    for (int k = 1; k < l.n; ++k) {
        c.line(px + k * l.tile_width * sx, py, px + k * l.tile_width * sx, py + ph);
        c.line(px, py + ph - k * l.tile_height * sy, px + pw, py + ph - k * l.tile_height * sy);
    }
    c.raw("[] 0 d");
    // The sheets' grid: where each trimmed edge lies, white under black so
    // that it shows on any grey.
    for (const char *pen : {"1 G 1.6 w", "0 G 0.6 w"}) {
        c.raw(pen);
        for (int k = 1; k < columns.count; ++k) {
            const double x = px + cell_start(columns, k, across) * sx;
            c.line(x, py, x, py + ph);
        }
        for (int k = 1; k < rows.count; ++k) {
            const double yy = py + ph - cell_start(rows, k, down) * sy;
            c.line(px, yy, px + pw, yy);
        }
    }
    c.raw(pdf_format("0 G 0.8 w %.2f %.2f %.2f %.2f re S", px, py, pw, ph));

    // Each cell's sheet number at its top-left corner, each tile's name at
    // its bottom-right corner.
    const double cell = std::min(columns.step * sx, rows.step * sy);
    const double cell_size = std::clamp(cell * 0.16, 4.0, 11.0);
    for (int sheet = 1; sheet <= l.sheets.count(); ++sheet) {
        const SheetPlace s = place_of_sheet(l, sheet);
        boxed_text(c, px + s.x * sx + 1.5, py + ph - s.y * sy - 1.5, PdfFont::bold, cell_size,
                   std::to_string(sheet));
    }
    const double tile_size = cell_size * 0.8;
    for (int tile = 0; tile < l.n * l.n; ++tile) {
        const TilePlace t = place_of_tile(l, tile);
        std::string name = tile_file_name(tile);
        name.resize(name.size() - 4);
        const double x = px + (t.column + 1) * l.tile_width * sx - c.text_width(PdfFont::regular, tile_size, name) - 3.5;
        boxed_text(c, x, py + ph - (t.row + 1) * l.tile_height * sy + 1.1 * tile_size + 1.5, PdfFont::regular,
                   tile_size, name);
    }
    // The columns' and rows' numbers along the top and left edges.
    for (int k = 0; k < columns.count; ++k) {
        const std::string number = std::to_string(k + 1);
        const double middle = px + (cell_start(columns, k, across) + cell_start(columns, k + 1, across)) / 2.0 * sx;
        c.text(middle - c.text_width(PdfFont::bold, number_size, number) / 2, py + ph + 0.4 * number_size,
               PdfFont::bold, number_size, number);
    }
    for (int k = 0; k < rows.count; ++k) {
        const std::string number = std::to_string(k + 1);
        const double middle = py + ph - (cell_start(rows, k, down) + cell_start(rows, k + 1, down)) / 2.0 * sy;
        c.text(px - 3 - c.text_width(PdfFont::bold, number_size, number), middle - 0.35 * number_size,
               PdfFont::bold, number_size, number);
    }

    y = bottom - leading;
    for (const std::string &text : lines) {
        c.text(margin, y, PdfFont::regular, size, text);
        y -= leading;
    }
}
