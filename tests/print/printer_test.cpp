// The printed poster from test pictures, read back by qpdf and poppler as a
// reader, a printer and a print shop's preflight would: the document's
// structure, each sheet pixel for pixel, the labels in assembly order, the
// map, the preview, the single sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/directory.h"
#include "print/poster_printer.h"
#include "print/print_messages.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 6656, kHeight = 4584;

struct Printed {
    TempDir dir;
    PictureSource source;
    PrintFiles files;
    PosterLayout layout;
    PrintedPoster done;
};

// An n x n poster of test pictures of `width` x `height` on `paper`, tiles
// handed over in the tile loop's order (columns from the left, each from
// the top row).
// With `choices`, on `threads`; pictures already in the source stay.
void print_poster(Printed &p, int n, bool single_sheet = false, int width = kWidth, int height = kHeight,
                  const Paper &paper = Paper{}, int preview_long_side = 2000,
                  const PrintChoices &choices = PrintChoices{}, int threads = 3) {
    p.layout = test_layout(n, width, height, preview_long_side, paper);
    p.layout.choices = choices;
    for (int number = 0; number < n * n; ++number)
        if (!p.source.pictures.count(number))
            p.source.pictures[number] = test_picture(width, height, number, width < 1000);
    p.files = print_files_in(p.dir.path(), single_sheet);
    WorkPool pool(threads);
    PosterPrinter printer(p.layout, p.source, p.files, pool);
    for (int number = 0; number < n * n; ++number) printer.add_tile(number);
    p.done = printer.finish();
    EXPECT_EQ(p.done.n, n);
    EXPECT_EQ(p.done.files.pdf, p.files.pdf);
}

// Pictures made band by band from a picture held aside, as a run makes them
// from its lines.
class Copied : public PictureRows {
public:
    explicit Copied(const TilePicture &picture) : picture_(picture) {}
    int width() const override { return picture_.width; }
    int height() const override { return picture_.height; }
    void make(uint8_t *out, int first, int end) const override {
        std::copy(picture_.row(first), picture_.row(end), out);
    }

private:
    TilePicture picture_;
};

// The same poster with its tiles' pictures made band by band, on no worker
// and on several: the same files, byte for byte.
TEST(printer_test, pictures_made_band_by_band_give_the_same_files) {
    Printed loaded;
    print_poster(loaded, 3, true);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        const PrintFiles files = print_files_in(dir.path(), true);
        WorkPool pool(threads);
        PictureSource nothing;
        PosterPrinter printer(loaded.layout, nothing, files, pool);
        for (int number = 0; number < 9; ++number)
            printer.add_tile(number, std::make_unique<Copied>(loaded.source.pictures[number]));
        printer.finish();
        EXPECT_TRUE(read_bytes(files.pdf) == read_bytes(loaded.files.pdf));
        EXPECT_TRUE(read_bytes(files.png) == read_bytes(loaded.files.png));
        EXPECT_TRUE(read_bytes(files.single_sheet) == read_bytes(loaded.files.single_sheet));
    }
}

// Pictures whose rows come a few at a time from the top and from the
// bottom, while the printer works (as a run's last tile comes while it is
// computed): rows made before they come would be garbage.  The same files.
TEST(printer_test, pictures_whose_rows_come_late_give_the_same_files) {
    Printed loaded;
    print_poster(loaded, 3, true);
    struct Late : Copied {
        const std::atomic<int> &rows_there;  // from each end
        Late(const TilePicture &p, const std::atomic<int> &there) : Copied(p), rows_there(there) {}
        bool there(int row) const { return row < rows_there.load() || row >= height() - rows_there.load(); }
        bool ready(int first, int end) const override {
            for (int row = first; row < end; ++row)
                if (!there(row)) return false;
            return true;
        }
        void make(uint8_t *out, int first, int end) const override {
            Copied::make(out, first, end);
            for (int row = first; row < end; ++row)
                if (!there(row)) std::fill(out + (row - first) * width() / 8, out + (row - first + 1) * width() / 8, 0x5A);
        }
    };
    std::atomic<int> rows_there{0};
    TempDir dir;
    const PrintFiles files = print_files_in(dir.path(), true);
    WorkPool pool(4);
    PictureSource nothing;
    PosterPrinter printer(loaded.layout, nothing, files, pool);
    for (int number = 0; number < 9; ++number)
        printer.add_tile(number, std::make_unique<Late>(loaded.source.pictures[number], rows_there));
    std::thread rows([&] {
        while (2 * rows_there < kHeight) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pool.offer();
            ++rows_there;
        }
        pool.offer();
    });
    printer.finish();
    rows.join();
    EXPECT_TRUE(read_bytes(files.pdf) == read_bytes(loaded.files.pdf));
    EXPECT_TRUE(read_bytes(files.png) == read_bytes(loaded.files.png));
    EXPECT_TRUE(read_bytes(files.single_sheet) == read_bytes(loaded.files.single_sheet));
}

// With workers, poster.pdf is written as its tiles come: its first sheet's
// tile alone is enough for the file to be begun, well before the last tile.
// The files are those of a printer without workers, which writes them at
// the end.
TEST(printer_test, the_pdf_is_written_as_the_tiles_come) {
    Printed at_the_end;
    print_poster(at_the_end, 2, true, kWidth, kHeight, Paper{}, 2000, PrintChoices{}, 1);
    TempDir dir;
    const PrintFiles files = print_files_in(dir.path(), true);
    WorkPool pool(4);
    PosterPrinter printer(at_the_end.layout, at_the_end.source, files, pool);
    printer.add_tile(0);
    // The temporary poster.pdf, with bytes in it.
    const auto begun = [&dir] {
        for (const std::string &name : directory_files(dir.path().c_str()))
            if (name.rfind(".poster.pdf.frachead-tmp-", 0) == 0 && file_size(dir.path() + "/" + name) > 0)
                return true;
        return false;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!begun() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(begun()) << "poster.pdf was not begun with the first tile";
    for (int number = 1; number < 4; ++number) printer.add_tile(number);
    printer.finish();
    EXPECT_TRUE(read_bytes(files.pdf) == read_bytes(at_the_end.files.pdf));
    EXPECT_TRUE(read_bytes(files.png) == read_bytes(at_the_end.files.png));
    EXPECT_TRUE(read_bytes(files.single_sheet) == read_bytes(at_the_end.files.single_sheet));
}

// The document as qpdf writes it out in plain text, streams decoded.
std::string plain_pdf(const std::string &pdf) {
    return command_output("qpdf --qdf --object-streams=disable '" + pdf + "' -");
}

// The operators of every page's content stream, in that plain text.
std::vector<std::string> content_operators(const std::string &plain) {
    std::vector<std::string> words;
    for (std::size_t at = 0; (at = plain.find("%% Contents for page", at)) != std::string::npos;) {
        const std::size_t start = plain.find("stream\n", at) + 7, end = plain.find("endstream", start);
        std::istringstream in(plain.substr(start, end - start));
        for (std::string w; in >> w;) words.push_back(w);
        at = end;
    }
    return words;
}

std::size_t count_of(const std::string &text, const std::string &what) {
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++count;
    return count;
}

// The sheets, then the map; page labels 1 to 4, then "Plan"; each tile's
// image stored once.
TEST(printer_test, document_structure) {
    Printed p;
    print_poster(p, 2);
    expect_valid_pdf(p.files.pdf);

    const std::string info = command_output("pdfinfo -f 1 -l 5 '" + p.files.pdf + "'");
    EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
    for (int page = 1; page <= 5; ++page)
        EXPECT_NE(info.find("Page    " + std::to_string(page) + " size:  841.89 x 595.28 pts (A4)"), std::string::npos)
            << info;
    EXPECT_NE(info.find("Title:           Poster 2 × 2 sur 4 pages A4 paysage"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         frachead"), std::string::npos) << info;

    const std::string plain = plain_pdf(p.files.pdf);
    EXPECT_EQ(count_of(plain, "/MediaBox [\n    0\n    0\n    841.89\n    595.28\n  ]"), 5u);
    EXPECT_NE(plain.find("/PrintScaling /None"), std::string::npos);
    EXPECT_EQ(count_of(plain, "/Filter /CCITTFaxDecode"), 4u);
    const std::string labels = command_output("qpdf --json --json-key=pagelabels '" + p.files.pdf + "'");
    EXPECT_NE(labels.find("\"index\": 0,\n      \"label\": {\n        \"/S\": \"/D\""), std::string::npos) << labels;
    EXPECT_NE(labels.find("\"index\": 4,\n      \"label\": {\n        \"/P\": \"u:Plan\""), std::string::npos)
        << labels;
}

// What a print shop's preflight looks at: every font embedded as a subset,
// every colour grey, no interpolated image; and the text still extracts.
TEST(printer_test, preflight) {
    Printed p;
    print_poster(p, 2, true);
    for (const std::string &pdf : {p.files.pdf, p.files.single_sheet}) {
        SCOPED_TRACE(pdf);
        const std::string fonts = command_output("pdffonts '" + pdf + "'");
        std::istringstream lines(fonts);
        std::string line;
        int listed = 0;
        for (int k = 0; std::getline(lines, line); ++k) {
            if (k < 2) continue;  // the heading and its rule
            ++listed;
            EXPECT_NE(line.find("TrueType          WinAnsi          yes yes"), std::string::npos) << fonts;
            EXPECT_EQ(line[6], '+') << fonts;
        }
        EXPECT_GE(listed, 1) << fonts;
        const std::string plain = plain_pdf(pdf);
        EXPECT_EQ(plain.find("/Interpolate"), std::string::npos);
        EXPECT_EQ(plain.find("/DeviceRGB"), std::string::npos);
        EXPECT_EQ(plain.find("/DeviceCMYK"), std::string::npos);
        const std::vector<std::string> operators = content_operators(plain);
        EXPECT_GT(operators.size(), 100u);
        for (const char *colour : {"rg", "RG", "k", "K", "cs", "CS", "sc", "SC", "scn", "SCN"})
            EXPECT_EQ(std::count(operators.begin(), operators.end(), colour), 0) << colour;
        EXPECT_GT(std::count(operators.begin(), operators.end(), "g"), 0);
        EXPECT_EQ(plain.find("/Type1"), std::string::npos);
        EXPECT_EQ(plain.find("Helvetica"), std::string::npos);
    }
    EXPECT_EQ(count_of(command_output("pdffonts '" + p.files.pdf + "'"), "LiberationSans"), 2u);
    EXPECT_NE(page_text(p.files.single_sheet, 1).find("Poster 2 × 2 · 563,5 × 388,1 mm à 600 dpi · img000.bmp à "
                                                     "img003.bmp"),
              std::string::npos);
}

// On A4 every sheet holds its tile pixel for pixel at (181, 189), with its
// marks and label inside the margins, and its label names its page.
TEST(printer_test, a4_sheets_hold_their_tiles_in_assembly_order) {
    Printed p;
    print_poster(p, 2);
    const Mosaic mosaic = test_mosaic(p.layout);
    const int tiles_by_page[] = {0, 2, 1, 3};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const Rendering r = render_page(p.files.pdf, page);
        ASSERT_EQ(r.width, 7016);  // 841.89 x 595.28 pt at 600 dpi
        ASSERT_EQ(r.height, 4961);
        EXPECT_EQ(place_of_sheet(p.layout, page).left, 181);
        EXPECT_EQ(place_of_sheet(p.layout, page).top, 189);
        EXPECT_EQ(check_sheet(r, p.layout, page, mosaic), "");
        const std::string text = page_text(p.files.pdf, page);
        EXPECT_NE(text.find("Poster 2 × 2 · page " + std::to_string(page) + " sur 4 · colonne " +
                            std::to_string((page - 1) % 2 + 1) + ", rangée " + std::to_string((page - 1) / 2 + 1) +
                            " · img00" + std::to_string(tiles_by_page[page - 1]) + ".bmp"),
                  std::string::npos)
            << text;
    }
}

// The map, last: its title, the instructions, each tile's name, img002
// right of img000 and img001 below it.
TEST(printer_test, assembly_map) {
    Printed p;
    print_poster(p, 2);
    const std::string text = page_text(p.files.pdf, 5);
    for (const char *words : {"Poster 2 × 2 sur 4 pages A4 paysage : plan d'assemblage", "les pages 1 à 4", "100 %",
                              "A4 en paysage", "la page 5", "Rognez", "traits de coupe", "repère de collage",
                              "dernière colonne", "img000", "img001", "img002", "img003"})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;

    // Word boxes: xMin and yMin of each tile's name.
    const std::string boxes = command_output("pdftotext -f 5 -l 5 -bbox '" + p.files.pdf + "' -");
    auto corner = [&boxes](const std::string &word, double &x, double &y) {
        const std::size_t end = boxes.find(">" + word + "</word>");
        if (end == std::string::npos) return false;
        const std::size_t start = boxes.rfind("<word", end);
        return std::sscanf(boxes.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\"", &x, &y) == 2;
    };
    double x0, y0, x1, y1, x2, y2;
    ASSERT_TRUE(corner("img000", x0, y0) && corner("img001", x1, y1) && corner("img002", x2, y2)) << boxes;
    EXPECT_GT(x2, x0 + 100);
    EXPECT_NEAR(y2, y0, 0.5);
    EXPECT_GT(y1, y0 + 100);
    EXPECT_NEAR(x1, x0, 0.5);
}

// The preview: the poster's size in proportion, every tile in its place.
TEST(printer_test, preview_file) {
    Printed p;
    print_poster(p, 2, false, 64, 40, Paper{}, 32);
    const std::vector<uint8_t> png = read_bytes(p.files.png);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 0);  // colour type: grey
    const GreyImage g = read_png(p.files.png);
    ASSERT_EQ(g.width, 32);
    ASSERT_EQ(g.height, 20);
    std::vector<TilePicture> tiles;
    for (int number = 0; number < 4; ++number) tiles.push_back(p.source.pictures[number]);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            EXPECT_EQ(g.at(x, y), expected_preview_grey(p.layout, tiles, x, y)) << x << "," << y;
}

// The single sheet: the tiles edge to edge inside a border of 300 pixels,
// crop marks in the border and clear of the picture, nothing else there
// but the title line below.
TEST(printer_test, single_sheet) {
    Printed p;
    print_poster(p, 2, true, 64, 40);
    ASSERT_FALSE(p.files.single_sheet.empty());
    expect_valid_pdf(p.files.single_sheet);
    const std::string info = command_output("pdfinfo '" + p.files.single_sheet + "'");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       87.36 x 81.6 pts"), std::string::npos) << info;  // 128 + 600, 80 + 600
    const Rendering r = render_page(p.files.single_sheet, 1);
    ASSERT_EQ(r.width, 728);
    ASSERT_EQ(r.height, 680);
    int wrong = 0, ink_beside = 0, ink_corners = 0, ink_within_5mm = 0;
    const int edge = 118;  // 5 mm
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const int px = x - 300, py = y - 300;
            if (px >= 0 && py >= 0 && px < 128 && py < 80) {
                const TilePicture &tile = p.source.pictures[2 * (px / 64) + py / 40];
                wrong += r.at(x, y) != ink_at(tile, px % 64, py % 40);
                continue;
            }
            if (!r.at(x, y)) continue;
            const bool near = px >= -71 && py >= -71 && px < 128 + 71 && py < 80 + 71;  // 3 mm
            ink_beside += near;
            ink_within_5mm += x < edge || y < edge || x >= r.width - edge || y >= r.height - edge;
            ink_corners += (std::abs(px) <= 1 || std::abs(px - 128) <= 1 || std::abs(py) <= 1 || std::abs(py - 80) <= 1);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(ink_beside, 0);  // the title and the marks keep 3 mm from the picture
    EXPECT_EQ(ink_within_5mm, 0);
    EXPECT_GT(ink_corners, 8 * 100);  // eight strokes of 4.7 mm along the edges' lines
}

// A test picture with ink on every pixel of its first and last rows and
// columns, where a tile's unfiltered samples lie.
TilePicture framed_picture(int width, int height, int number) {
    TilePicture p = test_picture(width, height, number);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                p.row(y)[x / 8] = static_cast<uint8_t>(p.row(y)[x / 8] | (0x80 >> (x % 8)));
    return p;
}

// The same with those pixels paper, as the printed poster shows it with
// clean seams.
TilePicture whitened(TilePicture p) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1)
                p.row(y)[x / 8] = static_cast<uint8_t>(p.row(y)[x / 8] & ~(0x80 >> (x % 8)));
    return p;
}

// With clean seams, the sheets at 600 dpi, the single sheet and a preview of
// one pixel for each of the poster's show every tile's edge rows and columns
// as paper and every other pixel as it is; without, as they are.  The
// pictures handed over stay as they were.
TEST(printer_test, clean_seams_print_the_tiles_edges_as_paper) {
    constexpr int kW = 64, kH = 40;
    for (const bool clean : {false, true}) {
        SCOPED_TRACE(clean ? "clean seams" : "seams as they are");
        Printed p;
        for (int number = 0; number < 4; ++number) p.source.pictures[number] = framed_picture(kW, kH, number);
        PrintChoices choices;
        choices.clean_seams = clean;
        choices.preview_width = 2 * kW;
        print_poster(p, 2, true, kW, kH, Paper{}, 32, choices);
        Mosaic shown;
        shown.n = 2;
        shown.tile_width = kW;
        shown.tile_height = kH;
        for (int number = 0; number < 4; ++number) {
            const TilePicture framed = framed_picture(kW, kH, number);
            EXPECT_TRUE(p.source.pictures[number].bits == framed.bits);
            shown.tiles.push_back(clean ? whitened(framed) : framed);
        }
        for (int sheet = 1; sheet <= p.layout.sheets.count(); ++sheet)
            EXPECT_EQ(check_sheet(render_page(p.files.pdf, sheet), p.layout, sheet, shown), "") << "sheet " << sheet;
        const Rendering single = render_page(p.files.single_sheet, 1);
        const GreyImage preview = read_png(p.files.png);
        ASSERT_EQ(preview.width, 2 * kW);
        ASSERT_EQ(preview.height, 2 * kH);
        int wrong_single = 0, wrong_preview = 0;
        for (int y = 0; y < 2 * kH; ++y)
            for (int x = 0; x < 2 * kW; ++x) {
                wrong_single += single.at(x + 300, y + 300) != shown.ink(x, y);
                wrong_preview += preview.at(x, y) != (shown.ink(x, y) ? 0 : 255);
            }
        EXPECT_EQ(wrong_single, 0);
        EXPECT_EQ(wrong_preview, 0);
    }
}

// poster.png at widths of its own, from one pixel for each of the poster's
// to the least: each pixel the cube-root tone of the ink of its cell, as
// the map's preview counts it.
TEST(printer_test, preview_of_its_own_width) {
    for (const int width : {128, 100, 50, 32, 3, 1}) {
        SCOPED_TRACE(width);
        Printed p;
        PrintChoices choices;
        choices.preview_width = width;
        print_poster(p, 2, false, 64, 40, Paper{}, 32, choices);
        const GreyImage g = read_png(p.files.png);
        PosterLayout cells = p.layout;
        cells.preview_long_side = width;
        ASSERT_EQ(g.width, width);
        ASSERT_EQ(g.height, preview_size(cells).height);
        std::vector<TilePicture> tiles;
        for (int number = 0; number < 4; ++number) tiles.push_back(p.source.pictures[number]);
        int wrong = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) wrong += g.at(x, y) != expected_preview_grey(cells, tiles, x, y);
        EXPECT_EQ(wrong, 0);
    }
}

// A preview of its own width made as wide as the map's is the map's, pixel
// for pixel, on one thread and on several; and the map does not change with
// poster.png's width.
TEST(printer_test, preview_of_its_own_width_gives_the_maps_picture) {
    Printed map;
    print_poster(map, 2);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Printed own;
        PrintChoices choices;
        choices.preview_width = 2000;
        print_poster(own, 2, false, kWidth, kHeight, Paper{}, 1000, choices, threads);
        const GreyImage own_png = read_png(own.files.png), map_png = read_png(map.files.png);
        EXPECT_EQ(own_png.width, 2000);
        EXPECT_TRUE(own_png.grey == map_png.grey);
        Printed wider;
        choices.preview_width = 2 * kWidth;
        print_poster(wider, 2, false, kWidth, kHeight, Paper{}, 2000, choices, threads);
        EXPECT_TRUE(read_bytes(wider.files.pdf) == read_bytes(map.files.pdf));
        EXPECT_EQ(read_png(wider.files.png).width, 2 * kWidth);
    }
}

// Only a single sheet wider than any roll on its short side is said to be:
// from n = 8 on the real tiles.
TEST(printer_test, single_sheet_wider_than_a_roll) {
    PrintedPoster done;
    done.files = print_files_in("", true);
    done.layout = test_layout(8, kWidth, kHeight);
    EXPECT_NE(capture_console([&] { print_ready_line(done); })
                  .find("\nposter-grand-format.pdf mesure 2280 × 1578 mm : son petit côté dépasse 1524 mm, la largeur "
                        "des plus grands rouleaux (60 pouces) ; une imprimerie l'imprime en plusieurs lés.\n"),
              std::string::npos);
    done.layout = test_layout(7, kWidth, kHeight);  // 1998 x 1384 mm
    EXPECT_EQ(capture_console([&] { print_ready_line(done); }).find("rouleaux"), std::string::npos);
    done.layout = test_layout(8, kWidth, kHeight);
    done.files.single_sheet.clear();
    EXPECT_EQ(capture_console([&] { print_ready_line(done); }).find("rouleaux"), std::string::npos);
}

}  // namespace
