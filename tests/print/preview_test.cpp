// The preview: cells that partition the poster, tiles edge to edge in their
// places, the tone.
#include <gtest/gtest.h>

#include "print/preview.h"
#include "print_support.h"

namespace {

TEST(preview_test, tone) {
    EXPECT_EQ(preview_tone(0, 1089), 255);
    EXPECT_EQ(preview_tone(1089, 1089), 0);
    EXPECT_EQ(preview_tone(33, 1089), 175);  // one line across a cell of a 10 x 10 poster
    EXPECT_EQ(preview_tone(3, 10), 84);      // one across a cell of a 1 x 1
    EXPECT_EQ(preview_tone(0, 0), 255);
    for (uint32_t ink = 1; ink <= 100; ++ink) EXPECT_LE(preview_tone(ink, 100), preview_tone(ink - 1, 100));
    EXPECT_LT(preview_tone(1, 100), preview_tone(0, 100));
}

// A tile's cells hold each of its pixels once, wherever the cell edges fall.
TEST(preview_test, a_tile_counts_every_ink_pixel_once) {
    for (int n : {1, 2, 3}) {
        for (int long_side : {7, 32, 50}) {
            const PosterLayout l = test_layout(n, 64, 40, long_side);
            const PreviewCounts counts(l);
            for (int number = 0; number < n * n; ++number) {
                const TilePicture p = test_picture(64, 40, number);
                const TilePlace place = place_of_tile(l, number);
                const PreviewCounts::Block b = counts.count(p, place.column, place.row);
                long sum = 0;
                for (uint16_t v : b.ink) sum += v;
                EXPECT_EQ(sum, ink_count(p)) << n << " " << long_side << " tile " << number;
                EXPECT_LE(b.x + b.width, counts.size().width);
                EXPECT_LE(b.y + b.height, counts.size().height);
            }
        }
    }
}

// Every cell of a 2 x 2 poster against its ink counted pixel by pixel on
// the tiles laid edge to edge, cells across the seams included.
TEST(preview_test, tiles_edge_to_edge_in_their_places) {
    for (int long_side : {16, 29, 128}) {
        SCOPED_TRACE(long_side);
        const PosterLayout l = test_layout(2, 64, 40, long_side);
        std::vector<TilePicture> tiles;
        PreviewCounts counts(l);
        for (int number = 0; number < 4; ++number) {
            tiles.push_back(test_picture(64, 40, number));
            const TilePlace place = place_of_tile(l, number);
            counts.add(counts.count(tiles.back(), place.column, place.row));
        }
        const std::vector<uint8_t> grey = counts.grey();
        const PreviewSize s = counts.size();
        ASSERT_EQ(grey.size(), static_cast<std::size_t>(s.width) * s.height);
        int wrong = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                if (grey[static_cast<std::size_t>(y) * s.width + x] != expected_preview_grey(l, tiles, x, y) &&
                    ++wrong < 5)
                    ADD_FAILURE() << "cell " << x << "," << y;
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
