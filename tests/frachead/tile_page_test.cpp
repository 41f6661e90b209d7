#include "frachead/tile_page.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "support/test_support.h"

namespace {

const char kDataName[] = "IMAGE.007";
const char kBitmapName[] = "img007.bmp";

std::string shipped_template() { return read_file(assets_dir() + "/refhead.bmp"); }

std::string rows(int count, unsigned char value) { return std::string(static_cast<size_t>(count) * 832, value); }

// A finished job of tile 007 with LY rows of 6656 pixels.
struct Job {
    Image image;
    TileWindow tile;
    explicit Job(int32_t LY) {
        std::strcpy(image.name, kDataName);
        tile.number = 7;
        tile.LX = 6656;
        tile.LY = LY;
    }
};

std::vector<std::string> listing() {
    std::vector<std::string> names = directory_files(".");
    std::sort(names.begin(), names.end());
    return names;
}

// A whole page, and one of a tile stopped early, which reports its rows and
// waits (at once: no keyboard).  The page replaces an earlier bitmap.
TEST(tile_page_test, pages_and_short_pages) {
    for (int data_rows : {16, 5}) {
        TempDir dir;
        ChangeDir in(dir.path());
        write_file("refhead.bmp", shipped_template());
        write_file(kDataName, rows(data_rows, 0x5A));
        write_file(kBitmapName, "an earlier page");
        ConsoleCapture console;
        write_tile_page(Job(16).image, Job(16).tile, "refhead.bmp");
        EXPECT_EQ(console.text(), data_rows == 16 ? "" : "Probleme nb de lignes\n");
        EXPECT_EQ(file_size(kBitmapName), 62 + data_rows * 832);
        EXPECT_EQ(listing(), (std::vector<std::string>{kDataName, kBitmapName, "refhead.bmp"}));
    }
}

// Failures end the run with one line naming the file; each is checked in a
// fresh directory holding a complete job and template, then spoilt by
// `spoil`.  No bitmap, whole or partial, and no temporary file is left.
TEST(tile_page_test, failures) {
    const auto remove_file = [](const char *name) { return [name] { std::remove(name); }; };
    const auto make_dir = [](const char *name) {
        return [name] {
            std::remove(name);
            mkdir(name, 0755);
        };
    };
    const struct {
        const char *what;
        std::function<void()> spoil;
        int32_t LY;
        rlim_t file_limit;  // 0: none
        int status;
        const char *message;
    } cases[] = {
        {"no data file", remove_file(kDataName), 16, 0, 2,
         "^Ouverture du fichier de données 'IMAGE\\.\\*\\*\\*' impossible\n$"},
        {"no template", remove_file("refhead.bmp"), 16, 0, 255, "^[^\n]*'refhead\\.bmp'[^\n]*No such file[^\n]*\n$"},
        {"short template", [] { write_file("refhead.bmp", std::string(61, 'B')); }, 16, 0, 255,
         "^[^\n]*'refhead\\.bmp'[^\n]*61[^\n]*\n$"},
        {"unreadable template", make_dir("refhead.bmp"), 16, 0, 255,
         "^[^\n]*'refhead\\.bmp'[^\n]*Is a directory[^\n]*\n$"},
        {"bitmap cannot be created", make_dir(kBitmapName), 16, 0, 254,
         "^[^\n]*'img007\\.bmp'[^\n]*Is a directory[^\n]*\n$"},
        // The limit binds the captured standard error too: it must leave room
        // for the message.  A small bitmap fails at its flush, a page while
        // its rows stream.
        {"small bitmap beyond the file size limit", [] {}, 16, 62 + 832 + 100, 3,
         "^[^\n]*'img007\\.bmp'[^\n]*File too large[^\n]*\n$"},
        {"page beyond the file size limit", [] {}, 4584, 2000000, 3,
         "^[^\n]*'img007\\.bmp'[^\n]*File too large[^\n]*\n$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ChangeDir in(dir.path());
        write_file("refhead.bmp", shipped_template());
        write_file(kDataName, rows(c.LY, 0x33));
        c.spoil();
        const std::vector<std::string> before = listing();
        const auto run = [&c] {
            if (c.file_limit) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.file_limit, c.file_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const Job job(c.LY);
            write_tile_page(job.image, job.tile, "refhead.bmp");
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.status), c.message);
        EXPECT_EQ(listing(), before);
    }
}

}  // namespace
