// Where the tiles and the sheets go: the sheets cut for each paper, their
// order, the label, the preview's size.
#include <gtest/gtest.h>

#include "print/pdf_sheet.h"
#include "print/poster_layout.h"
#include "print_support.h"

namespace {

constexpr int kWidth = 6656, kHeight = 4584;

// The sheets of every paper cover the mosaic with rectangles on the pixel
// grid, inside the margins and the marks' room, neighbours sharing exactly
// the strip; the orientation is the one of fewer sheets, landscape on a
// tie; where whole tiles fit the cuts fall on tile edges.
TEST(layout_test, sheets_for_every_paper) {
    const struct {
        const char *paper;
        double margin, overlap;
        int n;
        int sheets;  // 0: refused
        bool landscape;
    } cases[] = {
        {"a4", 5, 0, 1, 1, true},
        {"a4", 5, 0, 2, 4, true},
        {"a4", 5, 0, 10, 100, true},
        {"a4", 0, 0, 3, 9, true},
        {"a4", 6, 0, 2, 4, true},       // today's place still leaves the marks and the label their room
        {"a4", 7, 0, 2, 6, false},      // it no longer does: two tiles across a sheet's height
        {"a4", 5, 10, 2, 6, false},     // nor with a strip
        {"a3", 5, 0, 2, 2, false},      // two tiles one above the other
        {"a3", 5, 0, 10, 50, false},
        {"a3", 5, 5, 2, 2, false},
        {"letter", 5, 0, 2, 6, true},   // as many either way round
        {"letter", 5, 0, 10, 110, true},
        {"letter", 5, 10, 2, 6, true},
        {"letter", 12.7, 3, 3, 15, false},
        {"legal", 5, 0, 2, 4, true},
        {"tabloid", 5, 0, 2, 3, false},
        {"tabloid", 5, 0, 10, 55, false},
        {"300x200", 2, 1.5, 4, 20, true},
        {"1000x1000", 5, 0, 10, 8, true},
        {"100x80", 5, 0, 2, 42, true},
        {"100x80", 5, 0, 10, 957, true},
        {"a4", 120, 0, 1, 0, true},     // no room between the margins
        {"a4", 5, 150, 2, 0, true},     // a strip wider than the rest of the sheet
        {"20x20", 5, 0, 1, 0, true},    // 1008 sheets even for the smallest poster
        {"90x80", 5, 0, 10, 0, true},   // 1073
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " margin " + std::to_string(c.margin) + " overlap " +
                     std::to_string(c.overlap) + " n " + std::to_string(c.n));
        const PosterLayout l = test_layout(c.n, kWidth, kHeight, 2000, test_paper(c.paper, c.margin, c.overlap));
        const SheetLayout &s = l.sheets;
        if (c.sheets == 0) {
            EXPECT_NE(sheet_problem(l), SheetProblem::none) << s.count() << " sheets";
            continue;
        }
        ASSERT_EQ(sheet_problem(l), SheetProblem::none);
        EXPECT_EQ(s.count(), c.sheets);
        EXPECT_EQ(s.landscape, c.landscape);
        const int wide = sheets_in_orientation(l, true), tall = sheets_in_orientation(l, false);
        EXPECT_EQ(s.count(), s.landscape ? wide : tall);
        EXPECT_TRUE(s.landscape ? tall == 0 || wide <= tall : wide == 0 || tall < wide) << wide << " / " << tall;
        // The page in points holds the pixels on the grid, and no more than
        // one pixel beyond them.
        EXPECT_GE(s.page_width * 600 / 72, s.paper_width);
        EXPECT_LT(s.page_width * 600 / 72, s.paper_width + 1);
        EXPECT_GE(s.page_height * 600 / 72, s.paper_height);
        EXPECT_LT(s.page_height * 600 / 72, s.paper_height + 1);
        EXPECT_TRUE(s.landscape ? s.paper_width >= s.paper_height : s.paper_width < s.paper_height);

        const int room = to_pixels(l, kMarkRoomPoints) + 1, label = to_pixels(l, kLabelRoomPoints) + 1;
        const long across = static_cast<long>(c.n) * kWidth, down = static_cast<long>(c.n) * kHeight;
        std::vector<int> covered_x(static_cast<std::size_t>(across)), covered_y(static_cast<std::size_t>(down));
        for (int sheet = 1; sheet <= s.count(); ++sheet) {
            const SheetPlace p = place_of_sheet(l, sheet);
            SCOPED_TRACE("sheet " + std::to_string(sheet));
            EXPECT_EQ(p.column, (sheet - 1) % s.across.count);
            EXPECT_EQ(p.row, (sheet - 1) / s.across.count);
            EXPECT_GE(p.left, s.margin + room - 1);
            EXPECT_GE(p.top, s.margin + room - 1);
            EXPECT_LE(p.left + p.width, s.paper_width - s.margin - room + 1);
            EXPECT_LE(p.top + p.height, s.paper_height - s.margin - label + 1);
            EXPECT_GT(p.width, 0);
            EXPECT_GT(p.height, 0);
            ASSERT_LE(p.x + p.width, across);
            ASSERT_LE(p.y + p.height, down);
            if (p.row == 0)
                for (int x = p.x; x < p.x + p.width; ++x) ++covered_x[static_cast<std::size_t>(x)];
            if (p.column == 0)
                for (int y = p.y; y < p.y + p.height; ++y) ++covered_y[static_cast<std::size_t>(y)];
            // The right and lower neighbours start where the strip does.
            if (!p.last_column) {
                const SheetPlace right = place_of_sheet(l, sheet + 1);
                EXPECT_EQ(p.x + p.width - right.x, s.overlap);
                EXPECT_EQ(right.y, p.y);
            }
            if (!p.last_row) {
                const SheetPlace below = place_of_sheet(l, sheet + s.across.count);
                EXPECT_EQ(p.y + p.height - below.y, s.overlap);
                EXPECT_EQ(below.x, p.x);
            }
            if (s.across.tile_edges) EXPECT_EQ(p.x % kWidth, 0);
            if (s.down.tile_edges) EXPECT_EQ(p.y % kHeight, 0);
        }
        // Every column and row of the mosaic on a sheet, on two only in a strip.
        const auto expect_covered = [&](const std::vector<int> &covered, const SheetAxis &axis) {
            long twice = 0, missed = 0;
            for (int k : covered) {
                missed += k == 0;
                twice += k == 2;
                EXPECT_LE(k, 2);
            }
            EXPECT_EQ(missed, 0);
            EXPECT_EQ(twice, static_cast<long>(axis.count - 1) * s.overlap);
        };
        expect_covered(covered_x, s.across);
        expect_covered(covered_y, s.down);
    }
}

// The default paper gives the pages of the plan: one tile a sheet, in
// assembly order, its picture 181 and 189 pixels from the corner of an A4
// landscape page, as near as the 600-dpi grid comes to the margins of the
// closing messages (7.657 mm and 8 mm).
TEST(layout_test, a4_is_the_plan_s_own_page) {
    for (int n : {1, 2, 3, 10}) {
        SCOPED_TRACE(n);
        const PosterLayout l = test_layout(n, kWidth, kHeight);
        EXPECT_EQ(l.paper.name, "A4");
        EXPECT_TRUE(l.sheets.landscape);
        EXPECT_DOUBLE_EQ(l.sheets.page_width, 841.89);
        EXPECT_DOUBLE_EQ(l.sheets.page_height, 595.28);
        EXPECT_EQ(l.sheets.count(), n * n);
        for (int sheet = 1; sheet <= n * n; ++sheet) {
            const SheetPlace p = place_of_sheet(l, sheet);
            EXPECT_EQ(p.left, 181);
            EXPECT_EQ(p.top, 189);
            EXPECT_EQ(p.width, kWidth);
            EXPECT_EQ(p.height, kHeight);
            const std::vector<int> tiles = tiles_on_sheet(l, p);
            ASSERT_EQ(tiles.size(), 1u);
            const TilePlace t = place_of_tile(l, tiles[0]);
            EXPECT_EQ(t.column, (sheet - 1) % n);
            EXPECT_EQ(t.row, (sheet - 1) / n);
        }
    }
    // img000 is the top-left sheet; rows go down the imaginary axis'
    // increase, so tile n * column + row sits at (column, row).
    const PosterLayout two = test_layout(2, kWidth, kHeight), ten = test_layout(10, kWidth, kHeight);
    const std::vector<int> order = {0, 2, 1, 3};
    for (int sheet = 1; sheet <= 4; ++sheet) EXPECT_EQ(tiles_on_sheet(two, place_of_sheet(two, sheet)), std::vector<int>{order[sheet - 1]});
    EXPECT_EQ(tiles_on_sheet(ten, place_of_sheet(ten, 2)), std::vector<int>{10});  // right of img000
    EXPECT_EQ(tiles_on_sheet(ten, place_of_sheet(ten, 11)), std::vector<int>{1});  // below img000
    // A paper of A4's size, given in millimetres either way round, is A4.
    EXPECT_EQ(test_paper("297x210").name, "A4");
    EXPECT_EQ(test_paper("215.9x279.4").name, "Letter");
    EXPECT_EQ(test_paper("200x250").name, "200 x 250 mm");
}

TEST(layout_test, preview_size_for_every_size) {
    for (int n : {1, 2, 3, 10}) {
        const PreviewSize s = preview_size(test_layout(n, kWidth, kHeight));
        EXPECT_EQ(s.width, 2000) << n;
        EXPECT_EQ(s.height, 1377) << n;
    }
    // Never larger than the poster itself.
    const PreviewSize tiny = preview_size(test_layout(2, 64, 40));
    EXPECT_EQ(tiny.width, 128);
    EXPECT_EQ(tiny.height, 80);
    const PreviewSize tall = preview_size(test_layout(1, 40, 64, 32));
    EXPECT_EQ(tall.width, 20);
    EXPECT_EQ(tall.height, 32);
    // Never reduced 255 times or more: a cell holds fewer than 65536 pixels.
    const PreviewSize small = preview_size(test_layout(10, kWidth, kHeight, 100));
    EXPECT_EQ(small.width, 262);
    EXPECT_EQ(small.height, 180);
}

// The label names the sheet's page, its place and the tiles it shows.
TEST(layout_test, labels_name_page_place_and_tiles) {
    EXPECT_EQ(sheet_label(test_layout(2, kWidth, kHeight), 2),
              "Poster 2 × 2 · page 2 sur 4 · colonne 2, rangée 1 · img002.bmp");
    EXPECT_EQ(sheet_label(test_layout(10, kWidth, kHeight), 92),
              "Poster 10 × 10 · page 92 sur 100 · colonne 2, rangée 10 · img019.bmp");
    EXPECT_EQ(sheet_label(test_layout(2, kWidth, kHeight, 2000, test_paper("letter")), 2),
              "Poster 2 × 2 · page 2 sur 6 · colonne 2, rangée 1 · img000.bmp, img002.bmp");
    EXPECT_EQ(sheet_label(test_layout(2, kWidth, kHeight, 2000, test_paper("a3")), 1),
              "Poster 2 × 2 · page 1 sur 2 · colonne 1, rangée 1 · img000.bmp, img001.bmp");
    EXPECT_EQ(sheet_label(test_layout(3, kWidth, kHeight, 2000, test_paper("1000x1000")), 1),
              "Poster 3 × 3 · page 1 sur 1 · colonne 1, rangée 1 · 9 pages, de img000.bmp à img008.bmp");
}

}  // namespace
