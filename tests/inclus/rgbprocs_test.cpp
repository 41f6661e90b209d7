#include "inclus/rgbprocs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Values = std::vector<float>;

Values matrix(float x, float y) {
    float r = -9, v = -9, b = -9;
    matricage(x, y, r, v, b);
    return {r, v, b};
}

Values sphere(float r, float v, float b) {
    norme_sur_sphere(r, v, b);
    return {r, v, b};
}

Values cube(float r, float v, float b) {
    norme_sur_cube(r, v, b);
    return {r, v, b};
}

Values circle(int16_t t) {
    float x = -9, y = -9;
    rvbcircle(t, x, y);
    return {x, y};
}

Values shell(int16_t t) {
    float x = -9, y = -9;
    rvbshell(t, x, y);
    return {x, y};
}

Values spiral(int16_t t) {
    float x = -9, y = -9;
    rvbspiral(t, x, y);
    return {x, y};
}

// A value printed with as many decimals as `expected` shows, counted in units
// of its last digit, so that "-0.0000000" and "0.0000000" are the same count.
long long printed_units(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return std::llround(std::strtod(text, nullptr) * std::pow(10.0, decimals));
}

int decimals_of(const char *expected) {
    const char *dot = std::strchr(expected, '.');
    return dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
}

// `slack` is the number of last-digit units a value may be off by: 1 where
// it passed through sin or cos, whose last bit the C library decides.
void expect_printed(const Values &actual, const std::vector<const char *> &expected,
                    const std::vector<int> &slack) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const int d = decimals_of(expected[k]);
        const long long want = printed_units(std::strtod(expected[k], nullptr), d);
        const long long got = printed_units(actual[k], d);
        EXPECT_LE(std::llabs(got - want), slack[k])
            << "component " << k << ": got " << std::to_string(actual[k]) << " (" << got << " units), expected "
            << expected[k];
    }
}

struct Row {
    const char *call;
    std::function<Values()> run;
    std::vector<const char *> expected;
    std::vector<int> slack;
};

const std::vector<int> kExact3 = {0, 0, 0};
const std::vector<int> kTrig2 = {1, 1};
const std::vector<int> kShell = {0, 1};  // x is linear in t, y passes through sin

const Row kRows[] = {
    // Corners, centre and an outside point of the colour plane.
    {"matricage(0, 0)", [] { return matrix(0, 0); }, {"1.0000000", "0.0000000", "0.0000000"}, kExact3},
    {"matricage(1.4142135, 0)", [] { return matrix(1.4142135f, 0); }, {"0.0000011", "0.9999989", "0.0000000"},
     kExact3},
    {"matricage(0.707, 1.225)", [] { return matrix(0.707f, 1.225f); }, {"-0.0000278", "-0.0001799", "1.0002077"},
     kExact3},
    {"matricage(0.707106, 0.4082482)", [] { return matrix(0.707106f, 0.4082482f); },
     {"0.3333346", "0.3333324", "0.3333330"}, kExact3},
    {"matricage(1, 1)", [] { return matrix(1, 1); }, {"-0.1153540", "0.2988580", "0.8164960"}, kExact3},

    {"norme_sur_sphere(1, 1, 1)", [] { return sphere(1, 1, 1); }, {"0.5773503", "0.5773503", "0.5773503"},
     kExact3},
    {"norme_sur_sphere(3, 4, 0)", [] { return sphere(3, 4, 0); }, {"0.6000000", "0.8000000", "0.0000000"},
     kExact3},
    {"norme_sur_sphere(-1, 2, 2)", [] { return sphere(-1, 2, 2); }, {"-0.3333333", "0.6666667", "0.6666667"},
     kExact3},

    {"norme_sur_cube(0.2, 0.5, 0.1)", [] { return cube(0.2f, 0.5f, 0.1f); }, {"0.4000000", "1.0000000", "0.2000000"},
     kExact3},
    {"norme_sur_cube(0.5, 0.2, 0.25)", [] { return cube(0.5f, 0.2f, 0.25f); },
     {"1.0000000", "0.4000000", "0.5000000"}, kExact3},
    {"norme_sur_cube(0.1, 0.2, 0.4)", [] { return cube(0.1f, 0.2f, 0.4f); }, {"0.2500000", "0.5000000", "1.0000000"},
     kExact3},
    {"norme_sur_cube(0.5, 0.5, 0.1)", [] { return cube(0.5f, 0.5f, 0.1f); }, {"0.5000000", "0.5000000", "0.1000000"},
     kExact3},
    {"norme_sur_cube(0.3, 0.3, 0.3)", [] { return cube(0.3f, 0.3f, 0.3f); }, {"0.3000000", "0.3000000", "0.3000000"},
     kExact3},
    {"norme_sur_cube(-0.5, -1, -2)", [] { return cube(-0.5f, -1, -2); }, {"1.0000000", "2.0000000", "4.0000000"},
     kExact3},

    {"rvbcircle(0)", [] { return circle(0); }, {"1.1153542", "0.4082482"}, kTrig2},
    {"rvbcircle(256)", [] { return circle(256); }, {"1.1153542", "0.4082482"}, kTrig2},
    {"rvbcircle(16384)", [] { return circle(16384); }, {"1.1153542", "0.4082482"}, kTrig2},
    {"rvbcircle(32)", [] { return circle(32); }, {"0.9957811", "0.6969233"}, kTrig2},
    {"rvbcircle(64)", [] { return circle(64); }, {"0.7071060", "0.8164964"}, kTrig2},
    {"rvbcircle(128)", [] { return circle(128); }, {"0.2988578", "0.4082482"}, kTrig2},
    {"rvbcircle(192)", [] { return circle(192); }, {"0.7071060", "0.0000000"}, kTrig2},
    {"rvbcircle(-64)", [] { return circle(-64); }, {"0.7071060", "0.0000000"}, kTrig2},

    {"rvbshell(0)", [] { return shell(0); }, {"0.0000000", "0.0000000"}, kShell},
    {"rvbshell(8)", [] { return shell(8); }, {"0.0441942", "0.0457565"}, kShell},
    {"rvbshell(64)", [] { return shell(64); }, {"0.3535534", "0.0000000"}, kShell},
    {"rvbshell(127)", [] { return shell(127); }, {"0.7015825", "0.8265532"}, kShell},
    {"rvbshell(128)", [] { return shell(128); }, {"0.70710677", "0.6125925"}, kShell},
    {"rvbshell(192)", [] { return shell(192); }, {"1.0606601", "0.6125925"}, kShell},
    // The stored x, 1.41421354, lies past the constant 1.4142135: y dips
    // just below the base.  Kept in extended, x would give y = 0.
    {"rvbshell(256)", [] { return shell(256); }, {"1.41421354", "-0.0000000331"}, kShell},

    {"rvbspiral(0)", [] { return spiral(0); }, {"0.5029819", "0.4082482"}, kTrig2},
    {"rvbspiral(256)", [] { return spiral(256); }, {"0.5029819", "0.4082482"}, kTrig2},
    {"rvbspiral(64)", [] { return spiral(64); }, {"0.6349372", "0.4804170"}, kTrig2},
    {"rvbspiral(128)", [] { return spiral(128); }, {"0.7071060", "0.4082482"}, kTrig2},
    {"rvbspiral(192)", [] { return spiral(192); }, {"0.6349372", "0.3360794"}, kTrig2},
};

TEST(rgbprocs_test, result_table) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(row.call);
        expect_printed(row.run(), row.expected, row.slack);
    }
}

// Near the green corner r is 1 minus almost 1.  Its products and their
// difference kept to 64 bits leave this residue (worked out in exact rational
// arithmetic, rounded at each step as the routine does); held to 53 bits
// they would leave -4.4408921e-16, a whole double unit at 1.
TEST(rgbprocs_test, matricage_keeps_extended_precision_through_cancellation) {
    const Values c = matrix(1.41421509f, 6.38386766e-08f);
    EXPECT_EQ(c[0], -3.29814301e-16f);
    EXPECT_EQ(c[1], 0.99999994f);
}

// Only a strictly largest component makes a change, and it becomes exactly 1
// whatever its sign; one unit in the last place is enough to break a tie.
TEST(rgbprocs_test, cube_compares_strictly) {
    const float above = std::nextafter(0.5f, 1.0f);
    struct Case {
        float in[3];
        int largest;  // -1: left untouched
    } cases[] = {
        {{0.5f, 0.5f, 0.1f}, -1},  {{0.1f, 0.5f, 0.5f}, -1},   {{0.5f, 0.1f, 0.5f}, -1},
        {{0.3f, 0.3f, 0.3f}, -1},  {{-2.0f, -2.0f, -3.0f}, -1}, {{above, 0.5f, 0.1f}, 0},
        {{0.5f, above, 0.5f}, 1},  {{0.1f, 0.5f, above}, 2},   {{-0.5f, -1.0f, -2.0f}, 0},
        {{-4.0f, -0.25f, -1.0f}, 1}, {{-1.0f, -3.0f, -0.5f}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ")");
        const Values out = cube(c.in[0], c.in[1], c.in[2]);
        for (int k = 0; k < 3; ++k) {
            if (c.largest < 0)
                EXPECT_EQ(out[k], c.in[k]);
            else if (k == c.largest)
                EXPECT_EQ(out[k], 1.0f);
            else
                EXPECT_EQ(out[k], static_cast<float>(static_cast<double>(c.in[k]) / c.in[c.largest]));
        }
    }
}

// Black has no length and a largest component of 0 has nothing to divide
// by: these colours come back as they went in, signs of zeros included.
TEST(rgbprocs_test, zero_divisors_leave_the_colour_unchanged) {
    struct Case {
        float in[3];
        bool sphere_too;
    } cases[] = {
        {{0.0f, 0.0f, 0.0f}, true},    {{-0.0f, 0.0f, -0.0f}, true},  {{0.0f, -1.0f, -2.0f}, false},
        {{-1.0f, 0.0f, -2.0f}, false}, {{-2.0f, -1.0f, 0.0f}, false}, {{-0.0f, -1.0f, -2.0f}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ")");
        const Values cubed = cube(c.in[0], c.in[1], c.in[2]);
        const Values spherical = sphere(c.in[0], c.in[1], c.in[2]);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(std::memcmp(&cubed[k], &c.in[k], sizeof(float)), 0) << "norme_sur_cube, component " << k;
            if (c.sphere_too) {
                EXPECT_EQ(std::memcmp(&spherical[k], &c.in[k], sizeof(float)), 0)
                    << "norme_sur_sphere, component " << k;
            }
        }
    }
}

// Every 16-bit t, the wrapping ones included, lands where the exact angle
// puts it: 2t and 15t wrap by whole turns, and t - 128 wraps below -32640.
// The angle is reduced here in exact integers, modulo one turn (512 steps
// of pi / 256).
TEST(rgbprocs_test, every_step_number_lands_on_its_path) {
    const long double pi = 3.14159265358979323846L;
    for (int32_t t = INT16_MIN; t <= INT16_MAX; ++t) {
        const int16_t step = static_cast<int16_t>(t);

        const long double circle_angle = ((2 * t) % 512 + 512) % 512 * pi / 256;
        const Values c = circle(step);
        ASSERT_NEAR(c[0], std::cos(circle_angle) * 0.4082482L + 0.707106L, 2e-7) << "rvbcircle(" << t << ")";
        ASSERT_NEAR(c[1], (std::sin(circle_angle) + 1) * 0.4082482L, 2e-7) << "rvbcircle(" << t << ")";

        const long double spiral_angle = ((15 * t) % 512 + 512) % 512 * pi / 256;
        const long double radius = 0.4082482L * (t - 128 < INT16_MIN ? t - 128 + 65536 : t - 128) / 256;
        const long double tolerance = 2e-7L * (1 + std::fabs(radius));
        const Values s = spiral(step);
        ASSERT_NEAR(s[0], std::cos(spiral_angle) * radius + 0.707106L, tolerance) << "rvbspiral(" << t << ")";
        ASSERT_NEAR(s[1], std::sin(spiral_angle) * radius + 0.4082482L, tolerance) << "rvbspiral(" << t << ")";
    }
}

// The extremes of t.  -32768 doubles to 0 (mod 65536) on the circle; on the
// spiral its t - 128 wraps to +32640 and 15t to a multiple of a turn, so the
// point lies far right of the centre, 0.4082482 * 127.5 + 0.707106, where an
// unwrapped t - 128 would put it left.  At -32640, t - 128 = -32768 just
// fits and 15t is three quarters of a turn: straight above, at
// 0.4082482 * 128 + 0.4082482.
TEST(rgbprocs_test, extreme_step_numbers) {
    expect_printed(circle(-32768), {"1.1153542", "0.4082482"}, kTrig2);
    expect_printed(spiral(-32768), {"52.75875", "0.4082482"}, kTrig2);
    expect_printed(spiral(-32640), {"0.7071060", "52.66402"}, kTrig2);
}

// Along one pass the zigzag stays between the base and the upper edges of
// the triangle, reaching both again and again, and x walks the base.
TEST(rgbprocs_test, shell_stays_under_the_triangle) {
    float last_x = -1;
    int near_base = 0, near_edge = 0;
    for (int16_t t = 0; t <= 256; ++t) {
        const Values p = shell(t);
        SCOPED_TRACE(testing::Message() << "rvbshell(" << t << ")");
        EXPECT_GT(p[0], last_x);
        last_x = p[0];
        const double tent = (p[0] < 0.707 ? p[0] : 1.4142135 - p[0]) * 1.225 / 0.707;
        EXPECT_GE(p[1], -1e-7);
        EXPECT_LE(p[1], tent + 1e-6);
        if (tent > 0.05) {
            near_base += p[1] < 0.02 * tent;
            near_edge += p[1] > 0.98 * tent;
        }
    }
    EXPECT_GE(near_base, 13);
    EXPECT_GE(near_edge, 13);
}

}  // namespace
