// Where the tiles go: assembly order, the picture on its page, the label,
// the preview's size.
#include <gtest/gtest.h>

#include "print/pdf_pages.h"
#include "print/poster_layout.h"
#include "print_support.h"

namespace {

// img000 is the top-left page; rows go down the imaginary axis' increase, so
// tile n * column + row sits at (column, row) from the top-left.
TEST(layout_test, pages_in_assembly_order) {
    const struct {
        int n;
        std::vector<int> tiles_by_page;
    } cases[] = {
        {1, {0}},
        {2, {0, 2, 1, 3}},
        {3, {0, 3, 6, 1, 4, 7, 2, 5, 8}},
    };
    for (const auto &c : cases) {
        const PosterLayout l = test_layout(c.n, 6656, 4584);
        for (int page = 1; page <= c.n * c.n; ++page) {
            const TilePlace p = place_of_page(l, page);
            EXPECT_EQ(p.number, c.tiles_by_page[page - 1]) << c.n << " page " << page;
            EXPECT_EQ(p.page, page);
            const TilePlace back = place_of_tile(l, p.number);
            EXPECT_EQ(back.page, page);
            EXPECT_EQ(back.column, (page - 1) % c.n);
            EXPECT_EQ(back.row, (page - 1) / c.n);
        }
    }
    const PosterLayout ten = test_layout(10, 6656, 4584);
    EXPECT_EQ(place_of_tile(ten, 99).page, 100);
    EXPECT_EQ(place_of_tile(ten, 10).page, 2);  // right of img000
    EXPECT_EQ(place_of_tile(ten, 1).page, 11);  // below img000
}

// The picture at exactly 600 dpi, its corner on the pixel grid nearest to
// the margins of the closing messages (7.657 mm and 8 mm).
TEST(layout_test, real_page_geometry) {
    const PosterLayout l = test_layout(3, 6656, 4584);
    EXPECT_DOUBLE_EQ(l.page_width, 841.89);
    EXPECT_DOUBLE_EQ(l.page_height, 595.28);
    EXPECT_EQ(l.left, 181);
    EXPECT_EQ(l.top, 189);
    const PictureBox b = picture_box(l);
    EXPECT_NEAR(b.width, 798.72, 1e-9);
    EXPECT_NEAR(b.height, 550.08, 1e-9);
    EXPECT_NEAR(b.x, 21.72, 1e-9);
    EXPECT_NEAR(b.y, 595.28 - 22.68 - 550.08, 1e-9);
    EXPECT_NEAR(single_sheet_width(l), 3 * 798.72, 1e-9);   // 3 x 281.77 mm
    EXPECT_NEAR(single_sheet_height(l), 3 * 550.08, 1e-9);  // 3 x 194.06 mm
}

TEST(layout_test, preview_size_for_every_size) {
    for (int n : {1, 2, 3, 10}) {
        const PreviewSize s = preview_size(test_layout(n, 6656, 4584));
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
    const PreviewSize small = preview_size(test_layout(10, 6656, 4584, 100));
    EXPECT_EQ(small.width, 262);
    EXPECT_EQ(small.height, 180);
}

TEST(layout_test, labels_name_page_place_and_file) {
    EXPECT_EQ(tile_label(test_layout(2, 6656, 4584), 2),
              "Poster 2 × 2 · page 2 sur 4 · colonne 2, rangée 1 · img002.bmp");
    EXPECT_EQ(tile_label(test_layout(10, 6656, 4584), 19),
              "Poster 10 × 10 · page 92 sur 100 · colonne 2, rangée 10 · img019.bmp");
}

}  // namespace
