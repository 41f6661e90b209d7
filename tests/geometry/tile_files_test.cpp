/*
 * Converts page numbers to file names and back: 0 to 99 must survive the round trip, and a name
 * with another count of digits, other letter case, a non-digit or a trailing character must read
 * as -1.
 */
#include "geometry/tile_files.h"

#include <gtest/gtest.h>

namespace {

// The names the pages are written under, and only those read back as pages.
TEST(tile_files_test, page_names) {
    EXPECT_EQ(tile_file_name(0), "img000.bmp");
    EXPECT_EQ(tile_file_name(7), "img007.bmp");
    EXPECT_EQ(tile_file_name(99), "img099.bmp");
    const struct {
        const char *name;
        int number;
    } cases[] = {
        {"img000.bmp", 0}, {"img042.bmp", 42}, {"img999.bmp", 999}, {"img04.bmp", -1}, {"img0042.bmp", -1},
        {"IMG004.bmp", -1}, {"img004.BMP", -1}, {"img00x.bmp", -1}, {"img004.bmp~", -1}, {"im", -1}, {"", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(tile_file_number(c.name), c.number) << c.name;
    for (int number = 0; number < 100; ++number) EXPECT_EQ(tile_file_number(tile_file_name(number).c_str()), number);
}

}  // namespace
