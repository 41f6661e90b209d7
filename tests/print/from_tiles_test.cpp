// The printed poster from tile bitmaps on disk: what it refuses, what it
// writes, and how it fails to write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>

#include "frachead/poster_print.h"
#include "geometry/tile_files.h"
#include "platform/directory.h"
#include "platform/exit_status.h"
#include "print/print_from_tiles.h"
#include "print/tile_bitmaps.h"
#include "print_support.h"
#include "support/fs_faults.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 6656, kHeight = 4584;
constexpr long kTileBytes = 3813950;

PosterLayout real_layout(int n) { return test_layout(n, kWidth, kHeight); }

// The tiles of an n x n poster in `dir`, as the program writes them.
void write_tiles(const std::string &dir, int n, bool noisy) {
    for (int number = 0; number < n * n; ++number)
        write_file(dir + "/" + tile_file_name(number), tile_bitmap_bytes(test_picture(kWidth, kHeight, number, noisy)));
}

// The files in `dir` other than the tiles of an n x n poster.
std::vector<std::string> other_files(const std::string &dir, int n) {
    std::vector<std::string> others;
    for (const std::string &name : directory_files(dir.c_str())) {
        bool tile = false;
        for (int number = 0; number < n * n; ++number) tile = tile || name == tile_file_name(number);
        if (!tile) others.push_back(name);
    }
    return others;
}

void expect_tiles_untouched(const std::string &dir, int n, bool noisy) {
    for (int number = 0; number < n * n; ++number)
        EXPECT_TRUE(read_file(dir + "/" + tile_file_name(number)) ==
                    tile_bitmap_bytes(test_picture(kWidth, kHeight, number, noisy)))
            << number;
}

// A missing, short or foreign tile is refused by name with its own status,
// before anything is written.
TEST(from_tiles_test, refuses_a_tile_that_is_not_one) {
    const struct {
        const char *what;
        void (*spoil)(const std::string &tile);
        const char *reason;
    } cases[] = {
        {"missing", [](const std::string &tile) { std::remove(tile.c_str()); }, "absente"},
        {"short", [](const std::string &tile) { write_file(tile, read_file(tile).substr(0, kTileBytes - 832)); },
         "3813118 octets au lieu de 3813950"},
        {"foreign", [](const std::string &tile) { write_file(tile, "\x89PNG" + read_file(tile).substr(4)); },
         "pas une page BMP de 6656 x 4584 pixels à 1 bit par pixel"},
        {"a directory", [](const std::string &tile) {
             std::remove(tile.c_str());
             mkdir(tile.c_str(), 0755);
         },
         "pas un fichier ordinaire"},
    };
    TempDir tiles;
    write_tiles(tiles.path(), 2, false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (int number = 0; number < 4; ++number)
            write_file(dir.file(tile_file_name(number)), read_file(tiles.file(tile_file_name(number))));
        c.spoil(dir.file("img003.bmp"));
        EXPECT_EXIT(print_from_tiles(real_layout(2), dir.path(), print_files_in(dir.path(), true), 2),
                    ::testing::ExitedWithCode(kExitTileRefused),
                    "^Page '" + dir.file("img003.bmp") + "' refusée : [^\n]*" + c.reason + "[^\n]*\n$");
        EXPECT_EQ(other_files(dir.path(), 2), std::vector<std::string>{}) << "files were written";
    }
}

// Both files and the single sheet, then the line that names them; the
// single sheet lays the tiles edge to edge at 600 dpi, inside its border.
TEST(from_tiles_test, writes_the_poster_from_existing_tiles) {
    TempDir dir;
    write_tiles(dir.path(), 2, false);
    const std::string line = capture_console([&] { print_existing_tiles(dir.path(), 2, true, Paper{}, PrintChoices{}, 2); });
    EXPECT_EQ(line, "Poster prêt à imprimer : " + dir.file("poster.pdf") + " (4 pages A4 et un plan), aperçu : " +
                        dir.file("poster.png") + ", grand format : " + dir.file("poster-grand-format.pdf") + "\n");
    for (const char *pdf : {"poster.pdf", "poster-grand-format.pdf"}) expect_valid_pdf(dir.file(pdf));
    const std::string info = command_output("pdfinfo '" + dir.file("poster-grand-format.pdf") + "'");
    // 2 x 281.77 mm by 2 x 194.06 mm, and a border of 12.7 mm.
    EXPECT_NE(info.find("Page size:       1669.44 x 1172.16 pts"), std::string::npos) << info;
    const GreyImage preview = read_png(dir.file("poster.png"));
    EXPECT_EQ(preview.width, 2000);
    EXPECT_EQ(preview.height, 1377);
    expect_tiles_untouched(dir.path(), 2, false);

    // Where the four tiles meet, on the single sheet, inside its border.
    TempDir out;
    command_output("pdftoppm -mono -r 600 -x 6856 -y 4784 -W 200 -H 200 -singlefile '" +
                   dir.file("poster-grand-format.pdf") + "' '" + out.file("centre") + "'");
    const std::string pbm = read_file(out.file("centre.pbm"));
    const std::string header = "P4\n200 200\n";
    ASSERT_EQ(pbm.compare(0, header.size(), header), 0);
    std::vector<TilePicture> tiles;
    for (int number = 0; number < 4; ++number) tiles.push_back(test_picture(kWidth, kHeight, number, false));
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            const int px = 6556 + x, py = 4484 + y, column = px / kWidth, row = py / kHeight;
            const bool expected = ink_at(tiles[2 * column + row], px % kWidth, py % kHeight);
            const bool seen = static_cast<unsigned char>(pbm[header.size() + y * 25 + x / 8]) >> (7 - x % 8) & 1;
            if (seen != expected) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// The trailer's /ID of a PDF file, or "" when it has none.
std::string document_id(const std::string &pdf) {
    const std::string bytes = read_file(pdf);
    const size_t at = bytes.rfind("/ID [");
    return at == std::string::npos ? "" : bytes.substr(at, bytes.find(']', at) - at + 1);
}

// The same tiles give the same files, byte for byte, whatever their
// directory and the number of workers: nothing in them changes from run to
// run, the documents' /ID included, which follows from their content, so
// that other tiles give another.  The /ID's two strings are the same, as in
// a file first written, and neither is qpdf's fixed one.
TEST(from_tiles_test, same_tiles_give_the_same_files) {
    TempDir first, second, other;
    write_tiles(first.path(), 2, false);
    write_tiles(second.path(), 2, false);
    write_tiles(other.path(), 2, true);
    print_from_tiles(real_layout(2), first.path(), print_files_in(first.path(), true), 1);
    // The second run in another second of the clock, where an /ID taken from
    // the time of the run would be another.
    const std::time_t first_second = std::time(nullptr);
    while (std::time(nullptr) == first_second) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    print_from_tiles(real_layout(2), second.path(), print_files_in(second.path(), true), 3);
    print_from_tiles(real_layout(2), other.path(), print_files_in(other.path(), true), 2);
    for (const char *name : {"poster.pdf", "poster-grand-format.pdf", "poster.png"})
        EXPECT_TRUE(read_file(first.file(name)) == read_file(second.file(name))) << name << " differs";
    for (const char *name : {"poster.pdf", "poster-grand-format.pdf"}) {
        const std::string id = document_id(first.file(name));
        ASSERT_EQ(id.size(), 74u) << name << ": " << id;
        EXPECT_EQ(id.substr(6, 32), id.substr(40, 32)) << name;
        EXPECT_EQ(id.find("31415926535897932384626433832795"), std::string::npos) << name;
        EXPECT_NE(id, document_id(other.file(name))) << name << ": other tiles, the same /ID";
    }
}

// A write that fails, whatever the cause: one line naming poster.pdf and the
// reason, status 3, nothing under the final names, the tiles untouched.
void expect_write_failure(const std::string &dir, int n, bool noisy, const std::function<void()> &before,
                          const char *reason) {
    EXPECT_EXIT(
        {
            before();
            print_from_tiles(real_layout(n), dir, print_files_in(dir, false), 2);
        },
        ::testing::ExitedWithCode(3),
        "^Écriture du fichier '" + dir + "/poster.pdf' impossible : " + reason + "\n$");
    EXPECT_EQ(other_files(dir, n), std::vector<std::string>{});
    expect_tiles_untouched(dir, n, noisy);
}

// In the child that fails: files stop at `bytes`, and a write beyond fails
// rather than kill the process.
std::function<void()> file_size_limit(long bytes) {
    return [bytes] { limit_file_size(bytes); };
}

TEST(from_tiles_test, file_size_limit) {
    // The document itself: a limit just below the size it comes to, which the
    // scratch file of its pages, a part of it, stays within.
    TempDir dir;
    write_tiles(dir.path(), 2, false);
    print_from_tiles(real_layout(2), dir.path(), print_files_in(dir.path(), false), 2);
    const long whole = file_size(dir.file("poster.pdf"));
    ASSERT_GT(whole, 100000);
    std::remove(dir.file("poster.pdf").c_str());
    std::remove(dir.file("poster.png").c_str());
    expect_write_failure(dir.path(), 2, false, file_size_limit(whole - 1000), "File too large");
    // The scratch file of the pages: noisy tiles fill it beyond the limit first.
    TempDir noisy;
    write_tiles(noisy.path(), 1, true);
    expect_write_failure(noisy.path(), 1, true, file_size_limit(500000), "File too large");
}

// A disk that fills up: a small file system made for the test, with room for
// the tile and a little more.
TEST(from_tiles_test, full_disk) {
    const SmallDisk disk((kTileBytes + 65536) / 1024);
    if (!disk.ok()) GTEST_SKIP() << disk.why();
    write_tiles(disk.path(), 1, true);
    expect_write_failure(disk.path(), 1, true, [] {}, "No space left on device");
}

// A directory where nothing can be created, not even by root.
TEST(from_tiles_test, immutable_directory) {
    TempDir dir;
    write_tiles(dir.path(), 1, false);
    const Immutable frozen(dir.path());
    if (!frozen.ok()) GTEST_SKIP() << frozen.why();
    expect_write_failure(dir.path(), 1, false, [] {}, "Operation not permitted");
}

}  // namespace
