/*
 * Pins down the numbers of a poster plan and the text printed for it. `make_plan` turns the
 * poster's size into a window in the plane, a page in pixels and a pitch, and `tile_window` cuts
 * one tile out of that plan. Exact values are compared as floats, and the printing functions
 * through `captured`, which returns their console output.
 */
#include "tile/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

std::string captured(void (*print)(const Plan &), const Plan &plan) {
    return capture_console([&] { print(plan); });
}

TEST(plan_test, plan_line_per_size) {
    const struct {
        uint16_t n;
        const char *line;
    } cases[] = {
        {1, "1 1 -0.670220 -0.379780 -0.100000 0.100000 6654 4582 0.000044 \n"},
        {2, "2 2 -0.670220 -0.379780 -0.100000 0.100000 6654 4582 0.000022 \n"},
        {10, "10 10 -0.670220 -0.379780 -0.100000 0.100000 6654 4582 0.000004 \n"},
    };
    for (const auto &c : cases) EXPECT_EQ(captured(print_plan_line, make_plan(c.n)), c.line);
}

// Each float is written as a whole number below 2^24 times a power of two, which a float holds
// exactly, so equality tests every bit: 13421773 / 2^27 is the float nearest 0.1.
TEST(plan_test, exact_values) {
    const Plan p1 = make_plan(1);
    EXPECT_EQ(p1.npr, 6654u);
    EXPECT_EQ(p1.npi, 4582u);
    EXPECT_EQ(p1.marger, std::ldexp(16057893.0f, -21));
    EXPECT_EQ(p1.Dr, -std::ldexp(702777.0f, -20));
    EXPECT_EQ(p1.Fr, -std::ldexp(12743287.0f, -25));
    EXPECT_EQ(p1.Di, -std::ldexp(13421773.0f, -27));
    EXPECT_EQ(p1.Fi, std::ldexp(13421773.0f, -27));
    // The window is about 0.29044 wide and 0.2 high; over 6654 and 4582 pixels both give a pitch
    // near 0.00004365.
    EXPECT_EQ(p1.tr, std::ldexp(4872789.0f, -24));
    EXPECT_EQ(p1.dtpr, std::ldexp(11998163.0f, -38));
    EXPECT_EQ(p1.dtpi, p1.dtpr);
    const Plan p2 = make_plan(2);
    EXPECT_EQ(p2.dtpr, std::ldexp(11998163.0f, -39));
    EXPECT_EQ(p2.Dr, p1.Dr);
    EXPECT_EQ(p2.Fi, p1.Fi);
    // The window and the page are the same for every size; only the pitch
    // changes, as one over the size, and both pitches agree.
    for (uint16_t n = 1; n <= 10; ++n) {
        const Plan p = make_plan(n);
        EXPECT_EQ(p.npr, 6654u);
        EXPECT_EQ((p.npr + 2) % 32, 0u);
        EXPECT_EQ(p.tr, p1.tr);
        EXPECT_EQ(p.Dr, p1.Dr);
        EXPECT_EQ(p.dtpr, p.dtpi) << n;
    }
}

TEST(plan_test, closing_messages_show_margins) {
    EXPECT_EQ(captured(print_closing_messages, make_plan(3)),
              "A l'impression des .bmp, prévoyez une marge de 7.657 mm en horizontal et 8.000 mm en vertical\n"
              "Ca donnera du 600dpi\n"
              "Imprimez en mode Paysage.\nAvec paint shop pro par example\nC'est fini !\n");
}

TEST(plan_test, tile_windows) {
    const Plan p1 = make_plan(1);
    // The tile's `dr` and `di` lie one pitch below the plan's `Dr` and `Di`, while `fi` is `Fi`
    // itself, and its sides are two pixels longer than the page's: 6654 + 2 = 6656.
    const TileWindow t = tile_window(p1, 0, 0);
    EXPECT_EQ(t.dr, -std::ldexp(2811291.0f, -22));
    EXPECT_EQ(t.fr, -std::ldexp(6371643.0f, -24));
    EXPECT_EQ(t.di, -std::ldexp(13427631.0f, -27));
    EXPECT_EQ(t.fi, std::ldexp(13421773.0f, -27));
    EXPECT_EQ(t.LX, 6656);
    EXPECT_EQ(t.LY, 4584);
    EXPECT_EQ(t.number, 0);

    const Plan p2 = make_plan(2);
    const char *lines[4] = {
        "0 0 / -0.670242 -0.525000 -0.100022 0.000000 / 6656 4584\n",
        "0 1 / -0.670242 -0.525000 -0.000022 0.100000 / 6656 4584\n",
        "1 0 / -0.525022 -0.379780 -0.100022 0.000000 / 6656 4584\n",
        "1 1 / -0.525022 -0.379780 -0.000022 0.100000 / 6656 4584\n",
    };
    for (uint16_t i = 0; i < 2; ++i)
        for (uint16_t j = 0; j < 2; ++j) {
            // Static so that the lambda can use it without a capture: only a captureless lambda
            // converts to the function pointer `captured` takes.
            static TileWindow w;
            w = tile_window(p2, i, j);
            EXPECT_EQ(w.number, 2 * i + j);
            EXPECT_EQ(captured([](const Plan &) { print_tile_line(w); }, p2), lines[2 * i + j]);
        }
    EXPECT_EQ(tile_window(make_plan(10), 9, 9).number, 99);
}

}  // namespace
