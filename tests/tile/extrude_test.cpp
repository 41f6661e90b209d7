/*
 * Checks the row filter `extrude` and its alternative paths against a rule: a set pixel stays set,
 * and a clear one becomes set when its left, right, upper and lower neighbours are all clear.
 * `filtered` lays three rows out as the ring the filter reads, runs it and checks what it touched,
 * while `reference` works out the same answer slowly. The listed cases compare `filtered` with
 * fixed results, the random ones with `reference`.
 */
#include "tile/extrude.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Row = std::vector<uint8_t>;

// Fills the output buffer beforehand, so that a write beyond the row shows up as a changed byte.
constexpr uint8_t kSentinel = 0xA5;

// Filters `cur` between `above` and `below`, with the current row in slot
// `active`, and checks that the call wrote exactly one row and left the ring
// as it was.
Row filtered(const Row &above, const Row &cur, const Row &below, uint16_t active = 0,
             void (*filter)(const tree_lines *, uint8_t *) = extrude) {
    // Counted from `active` modulo 3, the ring holds the current row, the one below, then the one
    // above: with `active` 2, below is in slot 0 and above in slot 1.
    Row slots[3];
    slots[active] = cur;
    slots[(active + 1) % 3] = below;
    slots[(active + 2) % 3] = above;
    tree_lines ls;
    for (int s = 0; s < 3; ++s) ls.c[s] = slots[s].data();
    ls.length = static_cast<uint16_t>(cur.size());
    ls.active = active;
    // Eight spare bytes follow the row; for an empty row they are the whole buffer, and none of
    // them may change.
    Row out(cur.size() + 8, kSentinel);
    filter(&ls, out.data());
    for (size_t i = cur.size(); i < out.size(); ++i) EXPECT_EQ(out[i], kSentinel) << "wrote past the row at " << i;
    EXPECT_EQ(slots[active], cur);
    EXPECT_EQ(slots[(active + 1) % 3], below);
    EXPECT_EQ(slots[(active + 2) % 3], above);
    EXPECT_EQ(ls.active, active);
    out.resize(cur.size());
    return out;
}

// Pixel x of a packed row, leftmost first.
bool pixel(const Row &row, long x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// The rule one pixel at a time, beyond the row's ends counting as set.
Row reference(const Row &above, const Row &cur, const Row &below) {
    const long width = static_cast<long>(cur.size()) * 8;
    Row out(cur.size(), 0);
    for (long x = 0; x < width; ++x) {
        // Counting the outside as set keeps a clear end pixel clear whatever surrounds it: one
        // clear byte between clear rows gives 0x7E, not 0xFF.
        const bool left = x == 0 || pixel(cur, x - 1);
        const bool right = x == width - 1 || pixel(cur, x + 1);
        const bool set = pixel(cur, x) || !(left || right || pixel(above, x) || pixel(below, x));
        if (set) out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return out;
}

// In the case of pixel 11 (0x10 in the second byte), pixels 10 and 12 have a set neighbour and
// stay clear, as does end pixel 15, so that byte becomes 1101 0110, or 0xD6. In the diagonal case
// pixel 10 is set above and pixel 5 below, so just those two and the end pixels stay clear.
TEST(extrude_test, listed_rows) {
    const struct {
        const char *what;
        Row above, cur, below, expected;
    } cases[] = {
        {"all clear", {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}, {0x7F, 0xFE}},
        {"clear between set rows", {0xFF, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}, {0x00, 0x00}},
        {"only the row above set", {0xFF, 0xFF}, {0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}},
        {"single pixel 11", {0x00, 0x00}, {0x00, 0x10}, {0x00, 0x00}, {0x7F, 0xD6}},
        {"pixels 7 and 8 across the byte boundary", {0x00, 0x00}, {0x01, 0x80}, {0x00, 0x00}, {0x7D, 0xBE}},
        {"pixel 8 alone", {0x00, 0x00}, {0x00, 0x80}, {0x00, 0x00}, {0x7E, 0xBE}},
        {"pixel 7 alone", {0x00, 0x00}, {0x01, 0x00}, {0x00, 0x00}, {0x7D, 0x7E}},
        {"one clear byte", {0x00}, {0x00}, {0x00}, {0x7E}},
        {"one byte, pixel 3 set above", {0x10}, {0x00}, {0x00}, {0x6E}},
        {"one byte, pixel 3 set below", {0x00}, {0x00}, {0x10}, {0x6E}},
        {"diagonals do not count", {0x00, 0x20}, {0x00, 0x00}, {0x04, 0x00}, {0x7B, 0xDE}},
        {"set row, clear neighbours", {0x00, 0x00}, {0xFF, 0xFF}, {0x00, 0x00}, {0xFF, 0xFF}},
        {"set row, set neighbours", {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFF}},
        {"set row, mixed neighbours", {0x5A, 0x0F}, {0xFF, 0xFF}, {0xC3, 0x81}, {0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        for (uint16_t active = 0; active < 3; ++active)
            EXPECT_EQ(filtered(c.above, c.cur, c.below, active), c.expected) << c.what << ", active " << active;
    }
}

TEST(extrude_test, empty_row_writes_nothing) {
    const Row none;
    EXPECT_TRUE(filtered(none, none, none).empty());
}

// Random rows of every length around the word, byte and vector boundaries,
// sparse ones too so that clear regions with clear neighbours are common,
// by every path the processor runs.
TEST(extrude_test, matches_pixel_rule_on_random_rows) {
    for (const ExtrudePath &path : extrude_paths()) {
        if (!path.runs()) continue;
        SCOPED_TRACE(path.name);
        // Seeded anew for each path, so that all of them filter the same rows.
        std::mt19937 gen(20240611);
        const size_t lengths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 24, 31, 33, 34, 35, 65, 66, 67, 98, 832, 877};
        const double densities[] = {0.05, 0.25, 0.5, 0.9};
        for (size_t n : lengths) {
            for (double density : densities) {
                std::bernoulli_distribution bit(density);
                auto random_row = [&] {
                    Row row(n, 0);
                    for (size_t x = 0; x < n * 8; ++x)
                        if (bit(gen)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    return row;
                };
                for (int trial = 0; trial < 20; ++trial) {
                    const Row above = random_row(), cur = random_row(), below = random_row();
                    const uint16_t active = static_cast<uint16_t>(trial % 3);
                    // ASSERT leaves the test at the first mismatch, so one bad path does not
                    // report thousands of rows.
                    ASSERT_EQ(filtered(above, cur, below, active, path.filter), reference(above, cur, below))
                        << "length " << n << ", density " << density << ", trial " << trial;
                }
            }
        }
    }
}

}  // namespace
