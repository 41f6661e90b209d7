// The built program end to end: a run ends with the printed poster beside
// its tiles, made from those very tiles.
#include <gtest/gtest.h>

#include <algorithm>

#include "geometry/tile_files.h"
#include "print/poster_layout.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

const std::string kClosing =
    "Imprimez en mode Paysage.\nAvec paint shop pro par example\nC'est fini !\n";

// An n x n run in `w` with `args`, which must end well with the closing
// messages and then the line that names what was made; the PDF's path.
std::string run_poster(const PosterDir &w, int n, const std::string &pages, std::vector<std::string> args = {}) {
    RunOptions o;
    o.dir = w.dir.path();
    o.input = std::to_string(n) + "\n";
    o.args = std::move(args);
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = "Poster prêt à imprimer : poster.pdf (" + pages + " et un plan), aperçu : poster.png\n";
    EXPECT_EQ(r.out.size() - r.out.rfind(kClosing + line), kClosing.size() + line.size()) << r.out.substr(r.out.size() > 500 ? r.out.size() - 500 : 0);
    const std::string pdf = w.file("poster.pdf");
    expect_valid_pdf(pdf);
    return pdf;
}

// One sheet and the map: the sheet holds img000.bmp pixel for pixel 181 and
// 189 pixels from its top-left corner.
TEST(program_print_test, size_one_poster) {
    PosterDir w;
    const std::string pdf = run_poster(w, 1, "1 page A4");
    const std::string info = command_output("pdfinfo -f 1 -l 2 '" + pdf + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  841.89 x 595.28 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(command_output("qpdf --qdf --object-streams=disable '" + pdf + "' -").find("/PrintScaling /None"),
              std::string::npos);

    Mosaic mosaic;
    mosaic.n = 1;
    mosaic.tiles.push_back(picture_of_bitmap(w.file("img000.bmp")));
    mosaic.tile_width = mosaic.tiles[0].width;
    mosaic.tile_height = mosaic.tiles[0].height;
    ASSERT_EQ(mosaic.tile_width, 6656);
    const PosterLayout layout = test_layout(1, 6656, 4584);
    EXPECT_EQ(check_sheet(render_page(pdf, 1), layout, 1, mosaic), "");
    // A real tile's page, Group 4: about 150 to 370 KB.
    EXPECT_LT(file_size(pdf), 2000000);
}

// The paper's options mean the same in a run and from its tiles: the same
// sheets, the same file.
TEST(program_print_test, paper_after_a_run_and_from_tiles) {
    PosterDir w;
    const std::vector<std::string> paper = {"--paper", "letter", "--margin", "6.35", "--overlap", "4"};
    const std::string pdf = run_poster(w, 1, "2 pages Letter", paper);
    EXPECT_NE(page_text(pdf, 2).find("Poster 1 × 1 · page 2 sur 2 · colonne 2, rangée 1 · img000.bmp"),
              std::string::npos);
    const std::string first = read_file(pdf);
    std::remove(pdf.c_str());
    RunOptions o;
    o.dir = w.dir.path();
    o.args = {"--from-tiles", "-n", "1"};
    o.args.insert(o.args.end(), paper.begin(), paper.end());
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Poster prêt à imprimer : poster.pdf (2 pages Letter et un plan), aperçu : poster.png\n");
    EXPECT_TRUE(read_file(pdf) == first);
}

// Clean seams and a preview of one pixel for each of the poster's, in a run
// and from its tiles: the tile bitmap as computed, the sheet and the
// preview showing it with its edge rows and columns as paper; the same
// files from the tiles, and the same PDF as without the options but for
// the map's word on the seams.
TEST(program_print_test, clean_seams_and_a_full_width_preview_after_a_run_and_from_tiles) {
    PosterDir plain, clean;
    run_poster(plain, 1, "1 page A4");
    const std::vector<std::string> options = {"--clean-seams", "--preview-width", "6656"};
    const std::string pdf = run_poster(clean, 1, "1 page A4", options);
    EXPECT_TRUE(read_file(clean.file("img000.bmp")) == read_file(plain.file("img000.bmp")));

    const TilePicture tile = picture_of_bitmap(clean.file("img000.bmp"));
    Mosaic shown;
    shown.n = 1;
    shown.tile_width = tile.width;
    shown.tile_height = tile.height;
    shown.tiles.push_back(tile);
    long edge_ink = 0;
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x) {
            if (x > 0 && y > 0 && x < tile.width - 1 && y < tile.height - 1) continue;
            edge_ink += ink_at(tile, x, y);
            shown.tiles[0].row(y)[x / 8] = static_cast<uint8_t>(shown.tiles[0].row(y)[x / 8] & ~(0x80 >> (x % 8)));
        }
    EXPECT_GT(edge_ink, 5000);  // the seams that the option cleans: about half of 22476 pixels
    const PosterLayout layout = test_layout(1, 6656, 4584);
    EXPECT_EQ(check_sheet(render_page(pdf, 1), layout, 1, shown), "");
    const GreyImage preview = read_png(clean.file("poster.png"));
    ASSERT_EQ(preview.width, 6656);
    ASSERT_EQ(preview.height, 4584);
    long wrong = 0;
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x) wrong += preview.at(x, y) != (shown.ink(x, y) ? 0 : 255);
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(page_text(pdf, 2).find("imprimées en blanc (option --clean-seams)"), std::string::npos);

    const std::string made_pdf = read_file(pdf), made_png = read_file(clean.file("poster.png"));
    RunOptions o;
    o.dir = clean.dir.path();
    o.args = {"--from-tiles", "-n", "1"};
    o.args.insert(o.args.end(), options.begin(), options.end());
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(pdf) == made_pdf);
    EXPECT_TRUE(read_file(clean.file("poster.png")) == made_png);

    // The preview's width alone changes poster.png only.
    PosterDir wide;
    run_poster(wide, 1, "1 page A4", {"--preview-width", "3000"});
    EXPECT_TRUE(read_file(wide.file("poster.pdf")) == read_file(plain.file("poster.pdf")));
    EXPECT_EQ(read_png(wide.file("poster.png")).width, 3000);
}

// Four pages in assembly order with their labels, and the preview of the
// four tiles, each in its quarter.
TEST(program_print_test, size_two_poster) {
    PosterDir w;
    const std::string pdf = run_poster(w, 2, "4 pages A4");
    EXPECT_NE(command_output("pdfinfo '" + pdf + "'").find("Pages:           5\n"), std::string::npos);
    // The map states the jumps at this poster's seams, and the faint lines.
    std::string map = page_text(pdf, 5);
    std::replace(map.begin(), map.end(), '\n', ' ');
    EXPECT_NE(map.find("le dessin calculé saute de 0,8 pixel en largeur et de -1,2 pixel en hauteur"), std::string::npos)
        << map;
    EXPECT_NE(map.find("chaque raccord se voit comme une fine ligne pointillée (l'option --clean-seams les imprime "
                       "en blanc)"),
              std::string::npos)
        << map;
    const char *labels[] = {"page 1 sur 4 · colonne 1, rangée 1 · img000.bmp",
                            "page 2 sur 4 · colonne 2, rangée 1 · img002.bmp",
                            "page 3 sur 4 · colonne 1, rangée 2 · img001.bmp",
                            "page 4 sur 4 · colonne 2, rangée 2 · img003.bmp"};
    for (int page = 0; page < 4; ++page) {
        const std::string text = page_text(pdf, page + 1);
        EXPECT_NE(text.find(std::string("Poster 2 × 2 · ") + labels[page]), std::string::npos) << text;
    }

    const GreyImage preview = read_png(w.file("poster.png"));
    ASSERT_EQ(preview.width, 2000);
    ASSERT_EQ(preview.height, 1377);
    std::vector<TilePicture> tiles;
    for (int number = 0; number < 4; ++number) tiles.push_back(picture_of_bitmap(w.file(tile_file_name(number))));
    const PosterLayout layout = test_layout(2, 6656, 4584);
    // Probes in every quarter, on the seams and at the corners.
    const int probes[][2] = {{0, 0},      {250, 300},  {700, 200},  {999, 688}, {1000, 688}, {999, 689},
                             {1000, 689}, {1300, 400}, {1999, 0},   {400, 1000}, {0, 1376},  {1600, 1100},
                             {1999, 1376}, {1000, 100}, {500, 688}};
    for (const auto &p : probes)
        EXPECT_EQ(preview.at(p[0], p[1]), expected_preview_grey(layout, tiles, p[0], p[1])) << p[0] << "," << p[1];
    // The picture is not blank: the probes mean something.
    long dark = 0;
    for (uint8_t g : preview.grey) dark += g < 128;
    EXPECT_GT(dark, 10000);
}

}  // namespace
