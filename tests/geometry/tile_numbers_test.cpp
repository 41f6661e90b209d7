#include "geometry/tile_numbers.h"

#include <gtest/gtest.h>

#include <vector>

#include "geometry/poster_size.h"

namespace {

// Column after column, each from its row of lowest imaginary parts: on a
// 3 x 3 poster the second column starts at 3.
TEST(tile_numbers_test, column_after_column) {
    const struct {
        int n, column, row, number;
    } cases[] = {
        {1, 0, 0, 0}, {2, 0, 1, 1}, {2, 1, 0, 2}, {3, 1, 0, 3}, {3, 0, 2, 2}, {3, 2, 1, 7}, {10, 9, 9, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " x " << c.n << " tile " << c.number);
        EXPECT_EQ(tile_number(c.n, c.column, c.row), c.number);
        EXPECT_EQ(tile_column(c.n, c.number), c.column);
        EXPECT_EQ(tile_row(c.n, c.number), c.row);
    }
    // Every size: each of 0 to n * n - 1 names one tile, and gives it back.
    for (int n = kSmallestPoster; n <= kLargestPoster; ++n) {
        std::vector<int> seen(static_cast<size_t>(n * n), 0);
        for (int column = 0; column < n; ++column)
            for (int row = 0; row < n; ++row) {
                const int number = tile_number(n, column, row);
                ASSERT_GE(number, 0);
                ASSERT_LT(number, n * n);
                ++seen[static_cast<size_t>(number)];
                EXPECT_EQ(tile_column(n, number), column);
                EXPECT_EQ(tile_row(n, number), row);
            }
        EXPECT_EQ(seen, std::vector<int>(static_cast<size_t>(n * n), 1)) << n;
    }
}

}  // namespace
