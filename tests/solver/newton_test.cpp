#include "solver/newton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

struct Sample {
    float x, y;
    int16_t rac, n;
    const char *fx, *fy;  // final iterate, as far as the digits go
};

// Start points and their outcomes with the exact extended arithmetic.  The
// last row differs in plain double (112 steps): it pins the arithmetic.
const Sample kSamples[] = {
    {0.0f, 0.0f, 1, 22, "1.0001956", "0.0"},
    {1.0f, 0.0f, 1, 1, "1.0", "0.0"},
    {-0.5f, 0.5f, 2, 1, "-0.5", "0.5"},
    {-0.5f, -0.5f, 3, 1, "-0.5", "-0.5"},
    {2.0f, 0.0f, 1, 4, "1.0003095", "0.0"},
    {-1.0f, 0.0f, 1, 21, "1.0001956", "0.0"},
    {-0.6f, 0.0f, 1, 19, "0.9961529", "0.0"},
    {0.0f, 1.0f, 2, 4, "-0.5020865", "0.5019792"},
    {0.0f, -1.0f, 3, 4, "-0.5020865", "-0.5019792"},
    {0.5f, 0.5f, 2, 6, "-0.4999038", "0.4986249"},
    {-0.525f, 0.05f, 2, 6, "-0.5012211", "0.5025878"},
    {-2.0f, 2.0f, 2, 5, "-0.5029616", "0.4982551"},
    {100.0f, 100.0f, 1, 16, "1.0032332", "0.0073001"},
    {40000.0f, 0.0f, 1, 28, "1.0037932", "0.0"},
    {100000.0f, 0.0f, 4, 1, "66666.664", "0.0"},
    {0.408248f, 0.0f, 4, 1, "-917057.0", "0.0"},
    {-0.55028099f, 0.0f, 4, 2, "-1292878.9", "0.0"},
    {0.40822829f, 0.0f, 1, 102, "1.0048649", "0.0"},
    {0.4082283f, 0.0f, 1, 113, "1.0075586", "0.0"},
};

// The final iterate rounded to as many decimals as the expected text shows.
void expect_printed(const char *printed, float actual) {
    const char *dot = std::strchr(printed, '.');
    const int decimals = dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(actual));
    EXPECT_STREQ(text, printed);
}

TEST(newton_test, sample_table) {
    for (const Sample &s : kSamples) {
        float x = s.x, y = s.y;
        int16_t rac = -1, n = -1;
        converge(x, y, rac, n);
        SCOPED_TRACE(testing::Message() << s.x << " + " << s.y << "i");
        EXPECT_EQ(rac, s.rac);
        EXPECT_EQ(n, s.n);
        expect_printed(s.fx, x);
        expect_printed(s.fy, y);
    }
}

TEST(newton_test, roots_return_after_one_step_unchanged) {
    const float roots[3][2] = {{1.0f, 0.0f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    for (int k = 0; k < 3; ++k) {
        float x = roots[k][0], y = roots[k][1];
        int16_t rac, n;
        converge(x, y, rac, n);
        EXPECT_EQ(rac, k + 1);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(x, roots[k][0]);
        EXPECT_EQ(y, roots[k][1]);
    }
}

// Every formula is symmetric under y -> -y: conjugate start points take the
// same steps to conjugate iterates, roots 2 and 3 exchanged.
TEST(newton_test, conjugate_symmetry) {
    std::mt19937 gen(12345);
    std::uniform_real_distribution<float> re(-2.0f, 2.0f), im(0.0f, 2.0f);
    for (int k = 0; k < 20000; ++k) {
        float x1 = re(gen), y1 = im(gen);
        float x2 = x1, y2 = -y1, sx = x1, sy = y1;
        int16_t r1, n1, r2, n2;
        converge(x1, y1, r1, n1);
        converge(x2, y2, r2, n2);
        ASSERT_EQ(n1, n2) << sx << " " << sy;
        ASSERT_EQ(r1 == 2 ? 3 : r1 == 3 ? 2 : r1, r2) << sx << " " << sy;
        ASSERT_EQ(x1, x2);
        ASSERT_EQ(y1, -y2);
    }
}

TEST(newton_test, real_axis_stays_real) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> re(-3.0f, 3.0f);
    for (int k = 0; k < 20000; ++k) {
        float x = re(gen), y = 0.0f;
        int16_t rac, n;
        converge(x, y, rac, n);
        ASSERT_TRUE(rac == 1 || rac == 4);
        ASSERT_EQ(y, 0.0f);
    }
}

// Non-finite input meets no test; the step bound classifies it as escaped.
TEST(newton_test, non_finite_start_points_end_as_escaped) {
    const float inf = INFINITY, nan = NAN;
    const float starts[][2] = {{nan, 0.0f}, {0.0f, nan}, {inf, 0.0f}, {-inf, inf}};
    for (const auto &s : starts) {
        float x = s[0], y = s[1];
        int16_t rac = 0, n = 0;
        converge(x, y, rac, n);
        EXPECT_EQ(rac, 4);
        // One million steps, counted in 16 bits: the parity survives the wrap.
        EXPECT_EQ(n, static_cast<int16_t>(kMaxNewtonSteps & 0xFFFF));
    }
}

TEST(newton_test, pixel_rule) {
    EXPECT_EQ(pixel_bit(4, 2), 1);
    EXPECT_EQ(pixel_bit(4, 1), 1);
    EXPECT_EQ(pixel_bit(1, 3), 1);
    EXPECT_EQ(pixel_bit(2, 4), 0);
    EXPECT_EQ(pixel_bit(3, -32767), 1);
    EXPECT_EQ(pixel_bit(1, -32768), 0);
}

}  // namespace
