// The preview: cells that partition the poster, tiles edge to edge in their
// places, the tone; a picture written in bands compressed apart.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "print/png_encode.h"
#include "print/preview.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

// The cells of `counts` whose grey differs from the ink counted pixel by
// pixel on `tiles` laid edge to edge; the first few are reported.
int wrong_cells(const PreviewCounts &counts, const PosterLayout &l, const std::vector<TilePicture> &tiles) {
    const std::vector<uint8_t> grey = counts.grey();
    const PreviewSize s = counts.size();
    EXPECT_EQ(grey.size(), static_cast<std::size_t>(s.width) * s.height);
    int wrong = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (grey[static_cast<std::size_t>(y) * s.width + x] != expected_preview_grey(l, tiles, x, y) &&
                ++wrong < 5)
                ADD_FAILURE() << "cell " << x << "," << y;
    return wrong;
}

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
        EXPECT_EQ(wrong_cells(counts, l, tiles), 0);
    }
}

// Every way of counting that this processor runs, on tiles split into bands
// of any height, against the cells counted pixel by pixel: narrow and wide
// rows, cells of one row and of more than a hundred, dense noise.
TEST(preview_test, every_path_and_every_band_split) {
    const struct {
        int n, width, height, long_side;
    } layouts[] = {{1, 8, 30, 7},     {2, 200, 100, 37}, {3, 72, 50, 100},   {1, 136, 520, 4},
                   {2, 64, 40, 128},  {2, 520, 60, 90},  {1, 256, 300, 12}, {2, 1000, 90, 33}};
    for (const PreviewPath &path : preview_paths()) {
        if (!path.runs()) continue;
        for (const auto &c : layouts) {
            for (int band : {0, 1, 7}) {
                SCOPED_TRACE(std::string(path.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                             " bands of " + std::to_string(band));
                const PosterLayout l = test_layout(c.n, c.width, c.height, c.long_side);
                PreviewCounts counts(l);
                std::vector<TilePicture> tiles;
                PreviewCounts::Block block;
                for (int number = 0; number < c.n * c.n; ++number) {
                    tiles.push_back(test_picture(c.width, c.height, number));
                    const TilePlace place = place_of_tile(l, number);
                    const int step = band ? band : c.height;
                    for (int first = 0; first < c.height; first += step) {
                        counts.count(tiles.back(), place.column, place.row, first, std::min(c.height, first + step),
                                     block, path);
                        counts.add(block);
                    }
                }
                EXPECT_EQ(wrong_cells(counts, l, tiles), 0);
            }
        }
    }
}

// Tiles counted in the tile loop's order: no row is final before the last
// column, every row said to be final keeps its grey to the end, and all are
// final at the end.
TEST(preview_test, rows_become_final_from_the_top) {
    for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        const PosterLayout l = test_layout(n, 64, 40, 50);
        PreviewCounts counts(l);
        const PreviewSize s = counts.size();
        std::vector<std::vector<uint8_t>> final_then;  // the final rows' grey when they were said to be
        int final_rows = 0;
        for (int column = 0; column < n; ++column) {
            for (int row = 0; row < n; ++row) {
                const TilePicture p = test_picture(64, 40, n * column + row);
                counts.add(counts.count(p, column, row));
                counts.tile_counted(column, row);
                EXPECT_GE(counts.final_rows(), final_rows);
                final_rows = counts.final_rows();
                if (column < n - 1) {
                    EXPECT_EQ(final_rows, 0);
                } else if (row < n - 1) {
                    EXPECT_GT(final_rows, (row + 1) * s.height / n - 2);
                }
                std::vector<uint8_t> grey(static_cast<std::size_t>(s.width) * final_rows);
                counts.grey_rows(0, final_rows, grey.data());
                final_then.push_back(grey);
            }
        }
        EXPECT_EQ(counts.final_rows(), s.height);
        const std::vector<uint8_t> all = counts.grey();
        for (const std::vector<uint8_t> &then : final_then)
            EXPECT_TRUE(std::equal(then.begin(), then.end(), all.begin()));
    }
}

}  // namespace

namespace {

// The chunks of a PNG file, each CRC checked, and its IDAT's data joined.
bool png_chunks(const std::vector<uint8_t> &png, std::vector<uint8_t> &idat) {
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = static_cast<uint32_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (at + 12 + length > png.size()) return false;
        uLong crc = crc32(0, png.data() + at + 4, 4 + length);
        const uint8_t *stored = png.data() + at + 8 + length;
        if (crc != (static_cast<uLong>(stored[0]) << 24 | stored[1] << 16 | stored[2] << 8 | stored[3])) return false;
        if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                       "IDAT"))
            idat.insert(idat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return true;
}

}  // namespace

// A picture written in bands compressed apart, in any split, is the
// picture: libpng reads it back, every chunk's CRC holds, and its rows are
// one zlib stream whose check holds.
TEST(preview_test, banded_png_is_the_picture) {
    const int width = 301, height = 40;
    std::vector<uint8_t> grey(static_cast<std::size_t>(width) * height);
    for (std::size_t k = 0; k < grey.size(); ++k) grey[k] = static_cast<uint8_t>(k * 7919 % 251 < 20 ? k % 256 : 255);
    for (const std::vector<int> &split : std::vector<std::vector<int>>{{40}, {1, 39}, {13, 13, 13, 1}, std::vector<int>(40, 1)}) {
        SCOPED_TRACE(split.size());
        TempDir dir;
        const std::string path = dir.file("banded.png");
        std::FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        {
            BandedGreyPng png(width, height, out);
            int first = 0;
            for (std::size_t k = 0; k < split.size(); ++k) {
                BandedGreyPng::Band band;
                uint8_t *rows = band.rows(width, split[k]);
                for (int y = 0; y < split[k]; ++y)
                    std::copy_n(grey.data() + static_cast<std::size_t>(first + y) * width, width,
                                rows + static_cast<std::size_t>(y) * (width + 1));
                ASSERT_TRUE(BandedGreyPng::compress(band, k + 1 == split.size()));
                ASSERT_TRUE(png.write(band));
                first += split[k];
            }
            EXPECT_EQ(png.finish(), 0);
        }
        std::fclose(out);
        const GreyImage back = read_png(path);
        EXPECT_EQ(back.width, width);
        EXPECT_EQ(back.height, height);
        EXPECT_TRUE(back.grey == grey);
        std::vector<uint8_t> idat, rows(static_cast<std::size_t>(width + 1) * height);
        ASSERT_TRUE(png_chunks(read_bytes(path), idat));
        uLongf length = rows.size();
        EXPECT_EQ(uncompress(rows.data(), &length, idat.data(), idat.size()), Z_OK);
        EXPECT_EQ(length, rows.size());
    }
}
