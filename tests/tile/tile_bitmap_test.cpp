#include "tile/tile_bitmap.h"

#include <gtest/gtest.h>

#include <cerrno>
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
    // A page of other than LY rows states the rows it holds.
    if (rows.size() != static_cast<size_t>(LY)) {
        const uint32_t n = static_cast<uint32_t>(rows.size()), data_size = n * static_cast<uint32_t>(length);
        for (int k = 0; k < 4; ++k) {
            out[22 + k] = static_cast<uint8_t>(n >> 8 * k);
            out[2 + k] = static_cast<uint8_t>((62 + data_size) >> 8 * k);
            out[34 + k] = static_cast<uint8_t>(data_size >> 8 * k);
        }
    }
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

// Runs the writer from the bytes `data` with the template `tmpl`; returns the
// bitmap's bytes and the rows it reports.
struct Written {
    Bytes bitmap;
    TileBitmapResult result;
};

Written run_writer(const Bytes &data, const Bytes &tmpl, int32_t LX, int32_t LY) {
    std::FILE *in = std::tmpfile();
    std::FILE *out = std::tmpfile();
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), in);
    std::rewind(in);
    BmpHeader header;
    std::copy(tmpl.begin(), tmpl.begin() + 62, header.begin());
    Written w;
    w.result = write_tile_bitmap(in, header, LX, LY, out);
    std::fflush(out);
    std::rewind(out);
    int ch;
    while ((ch = std::fgetc(out)) != EOF) w.bitmap.push_back(static_cast<uint8_t>(ch));
    std::fclose(in);
    std::fclose(out);
    return w;
}

TEST(tile_bitmap_test, rows_of_small_tiles) {
    const struct {
        const char *what;
        int32_t LX, LY;
        size_t rows, tail;  // whole rows in the data file, then bytes of a short row
        uint32_t reported;  // rows the writer reports
    } cases[] = {
        {"empty file", 64, 4, 0, 0, 1},
        {"empty file of a one-row tile", 64, 1, 0, 0, 1},
        {"one row", 64, 1, 1, 0, 1},
        {"one row of five", 64, 5, 1, 0, 1},
        {"two rows", 64, 2, 2, 0, 2},
        {"three rows", 64, 3, 3, 0, 3},
        {"seven rows round the ring", 96, 7, 7, 0, 7},
        {"short last row completes the tile", 64, 4, 3, 5, 4},
        {"short last row counts as a row", 64, 3, 3, 5, 4},
        {"short only row", 64, 1, 0, 3, 1},
        {"stopped tile", 64, 300, 40, 0, 40},
        {"more rows than the tile", 64, 3, 5, 0, 5},
        {"four-byte rows, borders overlap", 32, 4, 4, 0, 4},
        {"two-byte rows", 16, 3, 3, 0, 3},
    };
    const Bytes tmpl = shipped_template();
    ASSERT_EQ(tmpl.size(), 62u);
    unsigned seed = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t length = static_cast<size_t>(c.LX / 8);
        Bytes data = random_rows(c.rows + 1, length, seed++);
        data.resize(c.rows * length + c.tail);
        const Written w = run_writer(data, tmpl, c.LX, c.LY);
        EXPECT_EQ(w.bitmap, expected_bitmap(tmpl, c.LX, c.LY, data));
        EXPECT_EQ(w.result.rows, c.reported);
        EXPECT_EQ(w.result.write_error, 0);
    }
}

// Only bytes 18, 19, 22 and 23 are the writer's in a page of the tile's
// height; the rest, sizes included, is the template's first 62 bytes.
TEST(tile_bitmap_test, header_patches_four_bytes_only) {
    Bytes tmpl(62);
    for (size_t i = 0; i < tmpl.size(); ++i) tmpl[i] = static_cast<uint8_t>(0xC0 + i);
    const Bytes data = random_rows(0x0305, 0x1234 / 8, 7);
    const Written w = run_writer(data, tmpl, 0x1234 / 8 * 8, 0x0305);
    const Bytes &bmp = w.bitmap;
    ASSERT_EQ(bmp.size(), 62 + data.size());
    for (size_t i = 0; i < 62; ++i) {
        if (i == 18 || i == 19 || i == 22 || i == 23) continue;
        EXPECT_EQ(bmp[i], tmpl[i]) << "header byte " << i;
    }
    EXPECT_EQ(bmp[18], 0x30);
    EXPECT_EQ(bmp[19], 0x12);
    EXPECT_EQ(bmp[22], 0x05);
    EXPECT_EQ(bmp[23], 0x03);
}

// A page cut short states its own size: the whole height (bytes 22-25) is
// its rows, the file size (2) and the pixel data size (34) are theirs; every
// other byte is as in a whole page.  Pages longer than their tile say so too.
TEST(tile_bitmap_test, page_of_other_rows_states_them) {
    Bytes tmpl(62);
    for (size_t i = 0; i < tmpl.size(); ++i) tmpl[i] = static_cast<uint8_t>(0xC0 + i);
    const size_t length = 0x1234 / 8;
    for (const size_t rows : {size_t{3}, size_t{0x0306}}) {
        SCOPED_TRACE(rows);
        const Bytes data = random_rows(rows, length, 11);
        const Written w = run_writer(data, tmpl, 0x1234 / 8 * 8, 0x0305);
        const Bytes &bmp = w.bitmap;
        EXPECT_EQ(w.result.rows, rows);
        ASSERT_EQ(bmp.size(), 62 + data.size());
        EXPECT_EQ(static_cast<size_t>(le32(bmp, 22)), rows);
        EXPECT_EQ(static_cast<size_t>(le32(bmp, 2)), bmp.size());
        EXPECT_EQ(static_cast<size_t>(le32(bmp, 34)), rows * length);
        for (size_t i = 0; i < 62; ++i) {
            if (i == 18 || i == 19 || (i >= 22 && i < 26) || (i >= 2 && i < 6) || (i >= 34 && i < 38)) continue;
            EXPECT_EQ(bmp[i], tmpl[i]) << "header byte " << i;
        }
        EXPECT_EQ(bmp[18], 0x30);
        EXPECT_EQ(bmp[19], 0x12);
        // The rows are those of a whole page's writer.
        EXPECT_TRUE(std::equal(bmp.begin() + 62, bmp.end(),
                               expected_bitmap(tmpl, 0x1234 / 8 * 8, 0x0305, data).begin() + 62));
    }
}

TEST(tile_bitmap_test, full_page) {
    Bytes tmpl = shipped_template();
    // Another page size in the template, so that the patch shows.
    tmpl[18] = tmpl[19] = tmpl[22] = tmpl[23] = 0x77;
    const Bytes data = random_rows(4584, 832, 42);
    const Written w = run_writer(data, tmpl, 6656, 4584);
    EXPECT_EQ(w.result.rows, 4584u);
    const Bytes &bmp = w.bitmap;
    ASSERT_EQ(bmp.size(), 3813950u);
    EXPECT_EQ(bmp[18], 0x00);
    EXPECT_EQ(bmp[19], 0x1A);
    EXPECT_EQ(bmp[22], 0xE8);
    EXPECT_EQ(bmp[23], 0x11);
    EXPECT_TRUE(bmp == expected_bitmap(tmpl, 6656, 4584, data));
}

// A write that fails stops the writer with its errno and the rows written
// before it.
TEST(tile_bitmap_test, failed_write_is_reported) {
    const Bytes data = random_rows(16, 8, 5);
    std::FILE *in = fmemopen(const_cast<uint8_t *>(data.data()), data.size(), "rb");
    std::FILE *out = std::fopen("/dev/full", "wb");
    ASSERT_TRUE(in && out);
    std::setvbuf(out, nullptr, _IONBF, 0);
    BmpHeader header{};
    const TileBitmapResult r = write_tile_bitmap(in, header, 64, 16, out);
    EXPECT_EQ(r.write_error, ENOSPC);
    EXPECT_EQ(r.rows, 0u);
    std::fclose(in);
    std::fclose(out);
}

}  // namespace
