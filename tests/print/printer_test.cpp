// The printed poster from small pictures, read back by qpdf and poppler as
// a reader and a printer would: the document's structure, each tile page
// pixel for pixel at its place, the labels in assembly order, the map, the
// preview.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "print/poster_printer.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 64, kHeight = 40;

struct Printed {
    TempDir dir;
    PictureSource source;
    PrintFiles files;
};

// An n x n poster of test pictures, tiles handed over in the tile loop's
// order (columns from the left, each from the top row).
void print_poster(Printed &p, int n, bool single_sheet = false) {
    const PosterLayout layout = test_layout(n, kWidth, kHeight, 32);
    for (int number = 0; number < n * n; ++number) p.source.pictures[number] = test_picture(kWidth, kHeight, number);
    p.files = print_files_in(p.dir.path(), single_sheet);
    WorkPool pool(3);
    PosterPrinter printer(layout, p.source, p.files, pool);
    for (int number = 0; number < n * n; ++number) printer.add_tile(number);
    const PrintedPoster done = printer.finish();
    EXPECT_EQ(done.n, n);
    EXPECT_EQ(done.files.pdf, p.files.pdf);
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
        PosterPrinter printer(test_layout(3, kWidth, kHeight, 32), nothing, files, pool);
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
    PosterPrinter printer(test_layout(3, kWidth, kHeight, 32), nothing, files, pool);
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

// The document as qpdf writes it out in plain text.
std::string plain_pdf(const std::string &pdf) {
    return command_output("qpdf --qdf --object-streams=disable '" + pdf + "' -");
}

TEST(printer_test, document_structure) {
    Printed p;
    print_poster(p, 2);
    expect_valid_pdf(p.files.pdf);

    const std::string info = command_output("pdfinfo -f 1 -l 5 '" + p.files.pdf + "'");
    EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
    for (int page = 1; page <= 5; ++page)
        EXPECT_NE(info.find("Page    " + std::to_string(page) + " size:  841.89 x 595.28 pts"), std::string::npos)
            << info;
    EXPECT_NE(info.find("Title:           Poster 2 × 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         frachead"), std::string::npos) << info;

    const std::string plain = plain_pdf(p.files.pdf);
    std::size_t boxes = 0;
    for (std::size_t at = 0; (at = plain.find("/MediaBox [\n    0\n    0\n    841.89\n    595.28\n  ]", at)) != std::string::npos; ++at) ++boxes;
    EXPECT_EQ(boxes, 5u);
    EXPECT_NE(plain.find("/PrintScaling /None"), std::string::npos);
    EXPECT_NE(plain.find("/PageLabels"), std::string::npos);
    EXPECT_NE(plain.find("/Filter /CCITTFaxDecode"), std::string::npos);
    EXPECT_NE(plain.find("/BaseFont /Helvetica"), std::string::npos);
    EXPECT_NE(plain.find("/Encoding /WinAnsiEncoding"), std::string::npos);
    // The labels a reader shows: "Plan", then the pages 1 to 4.
    const std::string labels = command_output("qpdf --json --json-key=pagelabels '" + p.files.pdf + "'");
    EXPECT_NE(labels.find("u:Plan"), std::string::npos) << labels;
    EXPECT_NE(labels.find("\"/S\": \"/D\""), std::string::npos) << labels;
}

// Every tile page holds its picture pixel for pixel at its place, and
// nothing but the cut marks and the label around it.
TEST(printer_test, tile_pages_hold_their_pictures_in_assembly_order) {
    Printed p;
    print_poster(p, 2);
    const int tiles_by_page[] = {0, 2, 1, 3};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const int tile = tiles_by_page[page - 1];
        const Rendering r = render_page(p.files.pdf, page + 1);
        ASSERT_EQ(r.width, 7016);  // 841.89 x 595.28 pt at 600 dpi
        ASSERT_EQ(r.height, 4961);
        int x = 0, y = 0;
        ASSERT_TRUE(find_picture(r, p.source.pictures[tile], 181, 189, x, y));
        EXPECT_EQ(check_margins(r, p.source.pictures[tile], x, y), "");
        // No other tile's picture would do.
        for (int other = 0; other < 4; ++other) {
            if (other == tile) continue;
            EXPECT_FALSE(find_picture(r, p.source.pictures[other], 181, 189, x, y)) << other;
        }

        const std::string text = page_text(p.files.pdf, page + 1);
        const std::string file = "img00" + std::to_string(tile) + ".bmp";
        EXPECT_NE(text.find("Poster 2 × 2 · page " + std::to_string(page) + " sur 4 · colonne " +
                            std::to_string((page - 1) % 2 + 1) + ", rangée " + std::to_string((page - 1) / 2 + 1) +
                            " · " + file),
                  std::string::npos)
            << text;
    }
}

// The map: its title, the instructions, a cell per page with its number and
// tile, img002 right of img000 and img001 below it.
TEST(printer_test, assembly_map) {
    Printed p;
    print_poster(p, 2);
    const std::string text = page_text(p.files.pdf, 1);
    for (const char *words : {"Poster 2 × 2 pages A4 paysage : plan d'assemblage", "100 %", "A4 paysage", "Rognez",
                              "traits de coupe", "img000", "img001", "img002", "img003"})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text;

    // Word boxes: xMin and yMin of each tile's name.
    const std::string boxes = command_output("pdftotext -f 1 -l 1 -bbox '" + p.files.pdf + "' -");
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
    print_poster(p, 2);
    const std::vector<uint8_t> png = read_bytes(p.files.png);
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png[24], 8);  // bit depth
    EXPECT_EQ(png[25], 0);  // colour type: grey
    const GreyImage g = read_png(p.files.png);
    ASSERT_EQ(g.width, 32);
    ASSERT_EQ(g.height, 20);
    const PosterLayout layout = test_layout(2, kWidth, kHeight, 32);
    std::vector<TilePicture> tiles;
    for (int number = 0; number < 4; ++number) tiles.push_back(p.source.pictures[number]);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) EXPECT_EQ(g.at(x, y), expected_preview_grey(layout, tiles, x, y)) << x << "," << y;
}

// The single sheet: one page of the poster's size, the tiles edge to edge.
TEST(printer_test, single_sheet) {
    Printed p;
    print_poster(p, 2, true);
    ASSERT_FALSE(p.files.single_sheet.empty());
    expect_valid_pdf(p.files.single_sheet);
    const std::string info = command_output("pdfinfo '" + p.files.single_sheet + "'");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       15.36 x 9.6 pts"), std::string::npos) << info;  // 2 x 64, 2 x 40 pixels
    const Rendering r = render_page(p.files.single_sheet, 1);
    ASSERT_EQ(r.width, 2 * kWidth);
    ASSERT_EQ(r.height, 2 * kHeight);
    for (int number = 0; number < 4; ++number) {
        const int column = number / 2, row = number % 2;
        int x, y;
        EXPECT_TRUE(find_picture(r, p.source.pictures[number], column * kWidth, row * kHeight, x, y)) << number;
        EXPECT_EQ(x, column * kWidth);
        EXPECT_EQ(y, row * kHeight);
    }
}

}  // namespace
