// The start points as the walk reaches them: the float additions within a
// line and down the tile, and the products a continued job starts from.
#include "tile/tile_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "solver/pixel_kernel.h"
#include "tile/plan.h"

namespace {

TEST(tile_points_test, accumulated_positions_of_tile_000) {
    const TileWindow t = tile_window(make_plan(1), 0, 0);
    const TileSteps s = tile_steps(t, t.LX, t.LY);
    EXPECT_EQ(s.stx, std::ldexp(11996359.0f, -38));
    EXPECT_EQ(s.sty, std::ldexp(11995545.0f, -38));
    std::vector<float> xs(t.LX);
    line_xs(t, s, 0, t.LX, xs.data());
    EXPECT_EQ(xs[0], t.dr);
    EXPECT_FLOAT_EQ(xs[1], -0.670220375f);
    EXPECT_FLOAT_EQ(xs[2], -0.670176744f);
    // After 6655 float additions: two steps short of the product value.
    EXPECT_EQ(xs[6655], -std::ldexp(796713.0f, -21));
    float y = first_line_y(t, s, 0);
    EXPECT_EQ(y, t.fi);
    for (int line = 1; line < t.LY; ++line) y = next_line_y(y, s);
    EXPECT_EQ(y, -std::ldexp(13421195.0f, -27));
}

TEST(tile_points_test, resumed_line_starts_at_the_product) {
    const TileWindow t = tile_window(make_plan(2), 1, 0);
    const TileSteps s = tile_steps(t, t.LX, t.LY);
    std::vector<float> xs(t.LX - 100);
    line_xs(t, s, 100, t.LX, xs.data());
    EXPECT_EQ(xs[0], static_cast<float>(static_cast<long double>(s.stx) * 100 + t.dr));
    EXPECT_EQ(xs[1], static_cast<float>(static_cast<long double>(xs[0]) + s.stx));
    EXPECT_EQ(first_line_y(t, s, 10), static_cast<float>(static_cast<long double>(t.fi) - static_cast<long double>(s.sty) * 10));
}

// Where a continued job parts from the uninterrupted walk, on tile 000: the
// walk reaches column c of a line by c float additions of stx and line n by
// n subtractions of sty, where a job continued there starts at the products
// stx * c + dr and fi - sty * n.  Both agree for the first samples and part
// a few steps in; at the end of a line the sum lies about two steps left of
// the product, as the walk's text gives it.  From a resume point on, every sample lies elsewhere, and the
// bits of a line differ: a continued job is not the uninterrupted one
// (gestfich.h).
TEST(tile_points_test, continued_job_starts_where_the_walk_does_not) {
    using ld = long double;
    const TileWindow t = tile_window(make_plan(1), 0, 0);
    const float stx = static_cast<float>((static_cast<ld>(t.fr) - t.dr) / t.LX);
    const float sty = static_cast<float>((static_cast<ld>(t.fi) - t.di) / t.LY);
    const auto product_x = [&](int32_t c) { return static_cast<float>(static_cast<ld>(stx) * c + t.dr); };
    const auto product_y = [&](int32_t n) { return static_cast<float>(static_cast<ld>(t.fi) - static_cast<ld>(sty) * n); };
    std::vector<float> walk_x(static_cast<size_t>(t.LX)), walk_y(static_cast<size_t>(t.LY));
    float mx = t.dr, my = t.fi;
    for (float &x : walk_x) {
        x = mx;
        mx = static_cast<float>(static_cast<ld>(mx) + stx);
    }
    for (float &y : walk_y) {
        y = my;
        my = static_cast<float>(static_cast<ld>(my) - sty);
    }

    // A new job's start points are the walk's own; a continued job's first
    // ones are the products.
    const TilePoints points = tile_points(t);
    EXPECT_TRUE(points.xs == walk_x);
    EXPECT_TRUE(points.ys == walk_y);
    const TileSteps steps = tile_steps(t, t.LX, t.LY);
    float resumed[1];
    line_xs(t, steps, 3000, 3001, resumed);
    EXPECT_EQ(resumed[0], product_x(3000));
    EXPECT_EQ(first_line_y(t, steps, 1000), product_y(1000));

    int32_t column = 0, line = 0;
    while (column < t.LX && walk_x[column] == product_x(column)) ++column;
    while (line < t.LY && walk_y[line] == product_y(line)) ++line;
    std::printf("tile 000: a continued job's first sample parts from the walk's at column %d and at line %d\n",
                column, line);
    EXPECT_GT(column, 0);
    EXPECT_LT(column, 100);
    EXPECT_GT(line, 0);
    EXPECT_LT(line, 100);
    EXPECT_EQ(walk_x[6655], -796713.0f / (1 << 21));
    EXPECT_NEAR(product_x(6655), -0.379823169, 3e-8);  // within a float's step
    EXPECT_NEAR((product_x(6655) - walk_x[6655]) / stx, 2.0, 0.5);
    EXPECT_EQ(walk_y[4583], -13421195.0f / (1 << 27));

    // Continued at column 3000 of line 0: not one of the samples of the rest
    // of the line is the walk's.  Continued at line 1000: the line's bits
    // differ.
    std::vector<float> continued_x(walk_x.begin(), walk_x.begin() + 3000);
    continued_x.resize(walk_x.size());
    line_xs(t, steps, 3000, t.LX, continued_x.data() + 3000);
    int32_t same = 0;
    for (int32_t c = 3000; c < t.LX; ++c) same += continued_x[c] == walk_x[c];
    EXPECT_EQ(same, 0);
    std::vector<uint8_t> walked(walk_x.size()), continued(walk_x.size());
    line_bits_reference(walk_x.data(), walk_y[1000], t.LX, walked.data(), nullptr);
    line_bits_reference(walk_x.data(), first_line_y(t, steps, 1000), t.LX, continued.data(), nullptr);
    EXPECT_NE(walked, continued);
}

}  // namespace
