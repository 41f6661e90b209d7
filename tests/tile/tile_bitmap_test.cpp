#include "tile/tile_bitmap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tile/extrude.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kDataName[] = "IMAGE.007";
const char kBitmapName[] = "img007.bmp";

std::string text(const Bytes &b) { return std::string(b.begin(), b.end()); }

Bytes shipped_template() { return read_bytes(assets_dir() + "/refhead.bmp"); }

// Rows of mostly clear pixels, so that filtering changes them, each with set
// pixels in its first and last bytes, so that clearing the border shows.
Bytes random_rows(size_t rows, size_t length, unsigned seed) {
    std::mt19937 gen(seed);
    Bytes data(rows * length);
    for (auto &b : data) b = static_cast<uint8_t>(gen() & gen() & gen());
    for (size_t r = 0; r < rows && length > 0; ++r) {
        data[r * length] |= 0x40;
        data[r * length + length - 1] |= 0x02;
    }
    return data;
}

// The bitmap as described row by row: the first and last rows with their end
// three bytes cleared, every row between them filtered by its neighbours.
Bytes expected_bitmap(const Bytes &tmpl, int32_t LX, int32_t LY, const Bytes &data) {
    Bytes out(tmpl.begin(), tmpl.begin() + 62);
    out[18] = static_cast<uint8_t>(LX % 256);
    out[19] = static_cast<uint8_t>(LX / 256 % 256);
    out[22] = static_cast<uint8_t>(LY % 256);
    out[23] = static_cast<uint8_t>(LY / 256 % 256);
    const size_t length = static_cast<size_t>(LX / 8);
    std::vector<Bytes> rows;
    for (size_t at = 0; at < data.size(); at += length) {
        Bytes row(length, 0);
        std::copy(data.begin() + at, data.begin() + std::min(data.size(), at + length), row.begin());
        rows.push_back(row);
    }
    if (rows.empty()) rows.push_back(Bytes(length, 0));
    auto cleared = [](Bytes row) {
        for (size_t i = 0; i < row.size(); ++i)
            if (i < 3 || i + 3 >= row.size()) row[i] = 0;
        return row;
    };
    for (size_t r = 0; r < rows.size(); ++r) {
        Bytes row;
        if (r == 0 || r + 1 == rows.size()) {
            row = cleared(rows[r]);
        } else {
            Bytes above = rows[r - 1], cur = rows[r], below = rows[r + 1];
            tree_lines ls{{cur.data(), below.data(), above.data()}, static_cast<uint16_t>(length), 0};
            row.resize(length);
            extrude(&ls, row.data());
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Runs the writer on `data` in the current directory, with the console
// captured; returns what the console showed.
std::string run_writer(const char *data_name, int32_t LX, int32_t LY) {
    ConsoleCapture console;
    Image image;
    std::strcpy(image.name, data_name);
    write_tile_bitmap(image, LX, LY);
    EXPECT_EQ(image.FDAT, nullptr);
    return console.text();
}

TEST(tile_bitmap_test, rows_of_small_tiles) {
    const struct {
        const char *what;
        int32_t LX, LY;
        size_t rows, tail;  // whole rows in the data file, then bytes of a short row
        bool mismatch;      // "Probleme nb de lignes" expected
    } cases[] = {
        {"empty file", 64, 4, 0, 0, true},
        {"empty file of a one-row tile", 64, 1, 0, 0, false},
        {"one row", 64, 1, 1, 0, false},
        {"one row of five", 64, 5, 1, 0, true},
        {"two rows", 64, 2, 2, 0, false},
        {"three rows", 64, 3, 3, 0, false},
        {"seven rows round the ring", 96, 7, 7, 0, false},
        {"short last row completes the tile", 64, 4, 3, 5, false},
        {"short last row counts as a row", 64, 3, 3, 5, true},
        {"short only row", 64, 1, 0, 3, false},
        {"stopped tile", 64, 300, 40, 0, true},
        {"more rows than the tile", 64, 3, 5, 0, true},
        {"four-byte rows, borders overlap", 32, 4, 4, 0, false},
        {"two-byte rows", 16, 3, 3, 0, false},
    };
    const Bytes tmpl = shipped_template();
    ASSERT_EQ(tmpl.size(), 62u);
    unsigned seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ChangeDir in(dir.path());
        write_file("refhead.bmp", text(tmpl));
        const size_t length = static_cast<size_t>(c.LX / 8);
        Bytes data = random_rows(c.rows + 1, length, seed++);
        data.resize(c.rows * length + c.tail);
        write_file(kDataName, text(data));
        write_file(kBitmapName, std::string(5000, 'x'));  // an earlier bitmap, to be replaced

        const std::string shown = run_writer(kDataName, c.LX, c.LY);

        EXPECT_EQ(read_bytes(kBitmapName), expected_bitmap(tmpl, c.LX, c.LY, data));
        EXPECT_EQ(shown, c.mismatch ? "Probleme nb de lignes\n" : "");
        EXPECT_EQ(read_bytes(kDataName), data) << "the data file is only read";
    }
}

// Only bytes 18, 19, 22 and 23 are the writer's; the rest, sizes included, is
// the template's first 62 bytes whatever follows them.
TEST(tile_bitmap_test, header_patches_four_bytes_only) {
    TempDir dir;
    ChangeDir in(dir.path());
    Bytes tmpl(100);
    for (size_t i = 0; i < tmpl.size(); ++i) tmpl[i] = static_cast<uint8_t>(0xC0 + i);
    write_file("refhead.bmp", text(tmpl));
    const Bytes data = random_rows(2, 0x1234 / 8, 7);
    write_file(kDataName, text(data));

    EXPECT_EQ(run_writer(kDataName, 0x1234 / 8 * 8, 0x3456), "Probleme nb de lignes\n");

    const Bytes bmp = read_bytes(kBitmapName);
    ASSERT_EQ(bmp.size(), 62 + data.size());
    for (size_t i = 0; i < 62; ++i) {
        if (i == 18 || i == 19 || i == 22 || i == 23) continue;
        EXPECT_EQ(bmp[i], tmpl[i]) << "header byte " << i;
    }
    EXPECT_EQ(bmp[18], 0x30);
    EXPECT_EQ(bmp[19], 0x12);
    EXPECT_EQ(bmp[22], 0x56);
    EXPECT_EQ(bmp[23], 0x34);
}

TEST(tile_bitmap_test, full_page) {
    TempDir dir;
    ChangeDir in(dir.path());
    Bytes tmpl = shipped_template();
    // Another page size in the template, so that the patch shows.
    tmpl[18] = tmpl[19] = tmpl[22] = tmpl[23] = 0x77;
    write_file("refhead.bmp", text(tmpl));
    const Bytes data = random_rows(4584, 832, 42);
    write_file("IMAGE.042", text(data));

    EXPECT_EQ(run_writer("IMAGE.042", 6656, 4584), "");

    const Bytes bmp = read_bytes("img042.bmp");
    ASSERT_EQ(bmp.size(), 3813950u);
    EXPECT_EQ(bmp[18], 0x00);
    EXPECT_EQ(bmp[19], 0x1A);
    EXPECT_EQ(bmp[22], 0xE8);
    EXPECT_EQ(bmp[23], 0x11);
    EXPECT_TRUE(bmp == expected_bitmap(tmpl, 6656, 4584, data));
}

// Failures end the run; each is checked in a fresh directory holding a
// complete job and template, then spoilt by `spoil`.
TEST(tile_bitmap_test, failures) {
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
        bool bitmap_left;
    } cases[] = {
        {"no data file", remove_file(kDataName), 16, 0, 2,
         "^Ouverture du fichier de données 'IMAGE\\.\\*\\*\\*' impossible\n$", false},
        {"no template", remove_file("refhead.bmp"), 16, 0, 255, "^[^\n]*'refhead\\.bmp'[^\n]*No such file[^\n]*\n$",
         false},
        {"short template", [] { write_file("refhead.bmp", std::string(61, 'B')); }, 16, 0, 255,
         "^[^\n]*'refhead\\.bmp'[^\n]*61[^\n]*\n$", false},
        {"unreadable template", make_dir("refhead.bmp"), 16, 0, 255,
         "^[^\n]*'refhead\\.bmp'[^\n]*Is a directory[^\n]*\n$", false},
        {"bitmap cannot be created", make_dir(kBitmapName), 16, 0, 254,
         "^[^\n]*'img007\\.bmp'[^\n]*Is a directory[^\n]*\n$", true},
        // The limit binds the captured standard error too: it must leave room
        // for the message.  A small bitmap fails at its flush, a page while
        // its rows stream; either way the bitmap cut short is removed.
        {"small bitmap beyond the file size limit", [] {}, 16, 62 + 832 + 100, 3,
         "^[^\n]*'img007\\.bmp'[^\n]*File too large[^\n]*\n$", false},
        {"page beyond the file size limit", [] {}, 4584, 2000000, 3,
         "^[^\n]*'img007\\.bmp'[^\n]*File too large[^\n]*\n$", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ChangeDir in(dir.path());
        write_file("refhead.bmp", text(shipped_template()));
        write_file(kDataName, text(random_rows(static_cast<size_t>(c.LY), 832, 3)));
        c.spoil();
        const auto run = [&c] {
            if (c.file_limit) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{c.file_limit, c.file_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            Image image;
            std::strcpy(image.name, kDataName);
            write_tile_bitmap(image, 6656, c.LY);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.status), c.message);
        struct stat st;
        EXPECT_EQ(stat(kBitmapName, &st) == 0, c.bitmap_left);
    }
}

}  // namespace
