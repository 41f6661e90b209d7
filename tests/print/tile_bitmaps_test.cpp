// Tile bitmap files as the printer takes them: the checks, the row order,
// the palette.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "print/tile_bitmaps.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 64, kHeight = 40;

void put_le32(std::string &bytes, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
}

TEST(tile_bitmaps_test, refuses_what_is_not_a_page) {
    const std::string good = tile_bitmap_bytes(test_picture(kWidth, kHeight, 0));
    const auto spoiled = [&good](std::size_t at, uint32_t value) {
        std::string b = good;
        put_le32(b, at, value);
        return b;
    };
    const struct {
        const char *what;
        std::string bytes;  // "" with `directory`: a directory of that name
        bool directory;
        const char *reason;
    } cases[] = {
        {"missing", "", false, "absente"},
        {"a directory", "", true, "pas un fichier ordinaire"},
        {"one byte short", good.substr(0, good.size() - 1), false, "381 octets au lieu de 382"},
        {"one byte long", good + "x", false, "383 octets au lieu de 382"},
        {"not BM", "PM" + good.substr(2), false, "pas une page BMP de 64 x 40"},
        {"another width", spoiled(18, 96), false, "pas une page BMP"},
        {"upside down", spoiled(22, static_cast<uint32_t>(-kHeight)), false, "pas une page BMP"},
        {"4 bits per pixel", spoiled(28, 4), false, "pas une page BMP"},
        {"rows elsewhere", spoiled(10, 54), false, "pas une page BMP"},
        {"compressed", spoiled(30, 1), false, "pas une page BMP"},
    };
    const PosterLayout layout = test_layout(1, kWidth, kHeight);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.directory) mkdir(dir.file("img000.bmp").c_str(), 0755);
        else if (!c.bytes.empty()) write_file(dir.file("img000.bmp"), c.bytes);
        const TileBitmaps tiles(dir.path(), layout);
        std::string message;
        EXPECT_FALSE(tiles.check(0, message));
        EXPECT_EQ(message.find("Page '" + dir.file("img000.bmp") + "' refusée : "), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
        TilePicture picture;
        EXPECT_FALSE(tiles.load(0, picture, message));
    }
}

// The file's last row is the printed picture's top; ink is whichever bit the
// palette shows black.
TEST(tile_bitmaps_test, loads_the_picture_as_a_reader_shows_it) {
    const TilePicture picture = test_picture(kWidth, kHeight, 5);
    for (const bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "white clear pixels" : "black clear pixels");
        TempDir dir;
        write_file(dir.file("img005.bmp"), tile_bitmap_bytes(picture, inverted));
        const TileBitmaps tiles(dir.path(), test_layout(3, kWidth, kHeight));
        std::string message;
        EXPECT_TRUE(tiles.check(5, message)) << message;
        TilePicture loaded;
        ASSERT_TRUE(tiles.load(5, loaded, message)) << message;
        EXPECT_EQ(loaded.width, kWidth);
        EXPECT_EQ(loaded.height, kHeight);
        EXPECT_TRUE(loaded.bits == picture.bits);
    }
    // The current directory's tiles go by their bare names.
    EXPECT_EQ(TileBitmaps(".", test_layout(1, kWidth, kHeight)).path(3), "img003.bmp");
}

}  // namespace
