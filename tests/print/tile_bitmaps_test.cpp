// Tile bitmap files as the printer takes them: the checks, the row order,
// the palette.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "print/poster_printer.h"
#include "print/tile_bitmaps.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 64, kHeight = 40;

void put_le(std::string &bytes, std::size_t at, uint32_t v, int size = 4) {
    for (int k = 0; k < size; ++k) bytes[at + k] = static_cast<char>(v >> (8 * k));
}

// A palette entry's bytes, as a little-endian number.
constexpr uint32_t colour(uint32_t blue, uint32_t green, uint32_t red) { return blue | green << 8 | red << 16; }

TEST(tile_bitmaps_test, refuses_what_is_not_a_page) {
    const std::string good = tile_bitmap_bytes(test_picture(kWidth, kHeight, 0));
    const auto spoiled = [&good](std::size_t at, uint32_t value, int size = 4) {
        std::string b = good;
        put_le(b, at, value, size);
        return b;
    };
    const auto palette = [&good](uint32_t entry0, uint32_t entry1) {
        std::string b = good;
        put_le(b, 54, entry0, 3);
        put_le(b, 58, entry1, 3);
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
        {"upside down", spoiled(22, static_cast<uint32_t>(-kHeight)), false, "elle fait 64 x -40 pixels"},
        {"4 bits per pixel", spoiled(28, 4), false, "pas une page BMP"},
        {"rows elsewhere", spoiled(10, 54), false, "pas une page BMP"},
        {"compressed", spoiled(30, 1), false, "pas une page BMP"},
        {"two planes", spoiled(26, 2, 2), false, "il a 2 plans, il en faut 1"},
        // What a reader would show otherwise than the PDF prints: another
        // header puts the palette elsewhere, one colour leaves the other
        // undefined, and of two equally bright colours neither is ink.
        {"a 12-byte info header", spoiled(14, 12), false, "son en-tête d'information a 12 octets, il en faut 40"},
        {"a 108-byte info header", spoiled(14, 108), false, "a 108 octets"},
        {"one colour", spoiled(46, 1), false, "son nombre de couleurs est 1, il en faut 0 ou 2"},
        {"three colours", spoiled(46, 3), false, "son nombre de couleurs est 3"},
        {"a palette of two whites", palette(colour(255, 255, 255), colour(255, 255, 255)), false,
         "aussi claires l'une que l'autre"},
        {"two colours equally bright", palette(colour(0, 80, 180), colour(35, 35, 255)), false,
         "aussi claires l'une que l'autre"},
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
        std::string bytes = tile_bitmap_bytes(picture, inverted);
        // No colour count (two, for one bit), and two greys one step apart:
        // still the same picture.
        put_le(bytes, 46, 0);
        put_le(bytes, inverted ? 58 : 54, colour(127, 127, 127), 3);
        put_le(bytes, inverted ? 54 : 58, colour(128, 127, 127), 3);
        write_file(dir.file("img005.bmp"), bytes);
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

// A source whose seam swaps img001.bmp for a named pipe at its next open,
// as another process may between the check of a tile and its load.
class SwappedForPipe : public TileBitmaps {
public:
    using TileBitmaps::TileBitmaps;
    mutable std::atomic<bool> armed{false};

protected:
    void before_open(const std::string &path) const override {
        if (path.find("img001.bmp") == std::string::npos || !armed.exchange(false)) return;
        unlink(path.c_str());
        mkfifo(path.c_str(), 0644);
    }
};

// A tile checked whole and swapped before its load is refused, never waited
// on, both on its own and by the printer, which ends the run on it (status
// 5).  A load that blocked would be ended by the alarm, and fail the test.
TEST(tile_bitmaps_test, a_pipe_swapped_in_after_the_check_is_refused_at_once) {
    const PosterLayout layout = test_layout(2, kWidth, kHeight);
    const auto plant = [](const TempDir &dir) {
        for (int number = 0; number < 4; ++number)
            write_file(dir.file("img00" + std::to_string(number) + ".bmp"),
                       tile_bitmap_bytes(test_picture(kWidth, kHeight, number)));
    };
    const std::string refused = "Page '[^']*img001.bmp' refusée : c'est un tube nommé, pas un fichier ordinaire";
    TempDir alone;
    plant(alone);
    EXPECT_EXIT(
        {
            alarm(20);
            const SwappedForPipe tiles(alone.path(), layout);
            std::string message;
            if (!tiles.check(1, message)) std::_Exit(10);
            tiles.armed = true;
            TilePicture picture;
            if (tiles.load(1, picture, message)) std::_Exit(11);
            std::fprintf(stderr, "%s\n", message.c_str());
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^" + refused + "\n$");
    TempDir printed;
    plant(printed);
    EXPECT_EXIT(
        {
            alarm(20);
            const SwappedForPipe tiles(printed.path(), layout);
            std::string message;
            for (int number = 0; number < 4; ++number)
                if (!tiles.check(number, message)) std::_Exit(10);
            tiles.armed = true;
            WorkPool pool(2);
            PosterPrinter printer(layout, tiles, print_files_in(printed.path(), false), pool);
            for (int number = 0; number < 4; ++number) printer.add_tile(number);
            printer.finish();
        },
        ::testing::ExitedWithCode(5), "^" + refused + "\n$");
}

}  // namespace
