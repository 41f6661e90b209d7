// The two pixel stores: the bytes of the data file, the flush, job closing
// in the middle of a byte or a run, and failed writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include "inclus/gestfich.h"
#include "platform/console.h"
#include "support/fs_faults.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Console output goes to a scratch file for the life of a test.
using QuietConsole = ConsoleCapture;

// A new job "001" of maxx by maxy pixels on lines first..last.
void open_new_job(Image &image, int maxx, int maxy, int first, int last) {
    write_file("defs.txt", "001\n" + std::to_string(maxx) + " " + std::to_string(maxy) + " " +
                               std::to_string(first) + " " + std::to_string(last) + " 10.0 5.0\nstores");
    prepare(image);
}

uint32_t le32(const Bytes &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const Bytes &b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// ---- 1-bit store ----------------------------------------------------------

// An uneven pattern, so that a shifted or repeated stretch shows.
uint8_t pattern_bit(int32_t x, int32_t y) { return static_cast<uint8_t>(((x * 7 + y * 13) ^ (x >> 3) ^ (y * x)) & 1); }

// The reference packing: eight bits to a byte, the first in bit 7, an
// incomplete last byte dropped.
Bytes pack(const std::vector<uint8_t> &bits) {
    Bytes out;
    for (size_t k = 0; k + 8 <= bits.size(); k += 8) {
        uint8_t byte = 0;
        for (size_t j = 0; j < 8; ++j) byte = static_cast<uint8_t>(byte << 1 | bits[k + j]);
        out.push_back(byte);
    }
    return out;
}

int64_t position(const Image &image) {
    return (static_cast<int64_t>(image.nexty) - image.firstline) * image.maxx + image.nextx;
}

// The caller's side of a 1-bit job: pixels of the pattern from (nextx,
// nexty) until `stop` pixels of the job are done or the job is.
void store_until(Image &image, int64_t stop) {
    while (image.nexty <= image.lastline && position(image) < stop) {
        const Couleur c{pattern_bit(image.nextx, image.nexty), 0, 0};
        memo_bmp_nb(image, c);
        if (++image.nextx >= image.maxx) {
            image.nextx = 0;
            ++image.nexty;
            completed(image);
        }
    }
}

TEST(gestfich_test, one_bit_store_packs_first_pixel_high) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    Image image;
    open_new_job(image, 64, 4, 0, 3);
    const uint8_t bits[] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0};
    for (int k = 0; k < 8; ++k) memo_bmp_nb(image, Couleur{bits[k], 0, 0});
    EXPECT_EQ(image.dta[0], 0xB0);
    EXPECT_EQ(image.compteur, 0);
    EXPECT_EQ(image.pos, image.dta + 1);
    for (int k = 8; k < 11; ++k) memo_bmp_nb(image, Couleur{bits[k], 0, 0});
    EXPECT_EQ(image.compteur, 3);
    EXPECT_EQ(image.pos[0] & 7, 0b110);
    image.nextx = 11;
    finish(image);
    EXPECT_EQ(read_bytes("IMAGE.001"), Bytes{0xB0});
}

// The 216000th pixel completes the 27000th byte and writes it out.
TEST(gestfich_test, one_bit_store_flushes_at_27000_bytes) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    Image image;
    open_new_job(image, 1000, 300, 0, 299);
    store_until(image, 215999);
    EXPECT_EQ(image.size, 0u);
    EXPECT_EQ(image.pos - image.dta, 26999);
    store_until(image, 216000);
    EXPECT_EQ(image.size, 27000u);
    EXPECT_EQ(image.pos, image.dta);
    finish(image);
    std::vector<uint8_t> bits;
    for (int32_t y = 0; y < 216; ++y)
        for (int32_t x = 0; x < 1000; ++x) bits.push_back(pattern_bit(x, y));
    EXPECT_EQ(read_bytes("IMAGE.001"), pack(bits));
    EXPECT_EQ(image.size, 27000u);
}

// Pixels handed over packed, in runs of any length from any position, leave
// exactly what one call per pixel leaves, flushes included.
TEST(gestfich_test, packed_runs_store_like_single_pixels) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    std::vector<uint8_t> bits;
    for (int32_t k = 0; k < 300000; ++k) bits.push_back(pattern_bit(k % 977, k / 977));
    const Bytes packed_all = pack(bits);
    Image one, runs;
    open_new_job(one, 977, 400, 0, 399);
    for (uint8_t b : bits) memo_bmp_nb(one, Couleur{b, 0, 0});
    const uint32_t size_one = one.size;
    const int64_t waiting_one = one.pos - one.dta;
    one.nextx = static_cast<int32_t>(bits.size() % 977);
    one.nexty = static_cast<int32_t>(bits.size() / 977);
    finish(one);
    const Bytes file_one = read_bytes("IMAGE.001");

    std::remove("HEADER.001");
    open_new_job(runs, 977, 400, 0, 399);
    // Runs of 1 to 5000 pixels, starting at every bit offset along the way.
    size_t k = 0;
    for (int32_t length = 1; k < bits.size(); length = length * 7 % 5001 + 1) {
        const int32_t count = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(length), bits.size() - k));
        std::vector<uint8_t> slice(bits.begin() + static_cast<long>(k), bits.begin() + static_cast<long>(k) + count);
        const Bytes packed = pack([&] {
            std::vector<uint8_t> padded = slice;
            padded.resize((slice.size() + 7) / 8 * 8, 0);
            return padded;
        }());
        memo_bmp_nb_bits(runs, packed.data(), count);
        k += static_cast<size_t>(count);
    }
    EXPECT_EQ(runs.size, size_one);
    EXPECT_EQ(runs.pos - runs.dta, waiting_one);
    runs.nextx = one.nextx;
    runs.nexty = one.nexty;
    finish(runs);
    EXPECT_EQ(read_bytes("IMAGE.001"), file_one);
    EXPECT_EQ(file_one, packed_all);
}

// Closing after 13 pixels writes the first byte and keeps the other five
// bits' count in the header, with the position of the first pixel not
// written as the saved one.
TEST(gestfich_test, one_bit_job_closed_mid_byte_saves_first_missing_pixel) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    Image image;
    open_new_job(image, 64, 4, 0, 3);
    store_until(image, 13);
    ASSERT_EQ(image.nextx, 13);
    finish(image);
    EXPECT_EQ(read_bytes("IMAGE.001").size(), 1u);
    EXPECT_EQ(image.size, 1u);
    EXPECT_EQ(image.nextx, 8);
    EXPECT_EQ(image.nexty, 0);
    const Bytes h = read_bytes("HEADER.001");
    ASSERT_EQ(h.size(), 156u);
    EXPECT_EQ(le32(h, 24), 8u);
    EXPECT_EQ(le32(h, 28), 0u);
    EXPECT_EQ(le32(h, 32), 1u);
    EXPECT_EQ(le16(h, 152), 0u);
    EXPECT_EQ(le16(h, 154), 5u);
}

// A job closed and continued at awkward places (mid-byte, across a line
// start, twice at the same place, right after a flush, just before the end)
// leaves the files of a job run in one go.  The odd width puts line starts
// inside bytes; the first line is not 0.
TEST(gestfich_test, one_bit_job_continued_anywhere_matches_uninterrupted_run) {
    const int maxx = 1001, maxy = 310, first = 2, last = 301;
    const int64_t total = static_cast<int64_t>(last - first + 1) * maxx;
    TempDir whole_dir, parts_dir;
    QuietConsole console;
    {
        ChangeDir in(whole_dir.path());
        Image image;
        open_new_job(image, maxx, maxy, first, last);
        store_until(image, total);
        finish(image);
    }
    ChangeDir in(parts_dir.path());
    Image image;
    open_new_job(image, maxx, maxy, first, last);
    const int64_t stops[] = {0, 5, 13, 13, 1003, 1005, 8008, 216000, 216005, 216011, total - 3, total};
    for (int64_t stop : stops) {
        store_until(image, stop);
        finish(image);
        const Bytes h = read_bytes("HEADER.001");
        ASSERT_EQ(h.size(), 156u);
        // The saved position is the first pixel that the data file lacks.
        const int64_t saved = (static_cast<int64_t>(static_cast<int32_t>(le32(h, 28))) - first) * maxx +
                              static_cast<int32_t>(le32(h, 24));
        if (stop < total) {
            EXPECT_EQ(saved, static_cast<int64_t>(le32(h, 32)) * 8) << "stop " << stop;
            EXPECT_EQ(file_size("IMAGE.001"), static_cast<long>(le32(h, 32))) << "stop " << stop;
            EXPECT_EQ(le16(h, 154), stop % 8) << "stop " << stop;
            EXPECT_EQ(position(image), saved) << "stop " << stop;
            prepare(image);
            EXPECT_EQ(position(image), saved) << "stop " << stop;
        }
    }
    EXPECT_EQ(image.nexty, last + 1);
    EXPECT_EQ(read_bytes("IMAGE.001"), read_bytes(whole_dir.file("IMAGE.001")));
    EXPECT_EQ(read_bytes("HEADER.001"), read_bytes(whole_dir.file("HEADER.001")));
    EXPECT_EQ(read_bytes("IMAGE.001").size(), static_cast<size_t>(total / 8));
}

// ---- RGB store -----------------------------------------------------------

Bytes literal(Couleur c) { return {c.r, c.v, c.b}; }
Bytes record(Couleur c, int n) {
    return {0, 0, 0, c.r, c.v, c.b, static_cast<uint8_t>(n % 256), static_cast<uint8_t>(n / 256), 0};
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Stores the pixels in a new RGB job "001", closes it, returns its data file.
Bytes rgb_job(const std::vector<Couleur> &pixels) {
    std::remove("HEADER.001");
    Image image;
    open_new_job(image, 1000, 1000, 0, 999);
    for (Couleur c : pixels) memo(image, c);
    finish(image);
    return read_bytes("IMAGE.001");
}

std::vector<Couleur> repeat(Couleur c, int n) { return std::vector<Couleur>(static_cast<size_t>(n), c); }

TEST(gestfich_test, rgb_store_runs_of_equal_pixels) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    const Couleur g{5, 5, 5};
    const Bytes l = literal(g);
    const struct {
        int count;
        Bytes expected;
    } cases[] = {
        {1, l},
        {3, cat({l, l, l})},
        {4, record(g, 4)},
        {5, record(g, 5)},
        {256, record(g, 256)},
        {65535, record(g, 65535)},
        {65536, cat({record(g, 65535), l})},
        {65538, cat({record(g, 65535), l, l, l})},
        {65539, cat({record(g, 65535), record(g, 4)})},
        {70000, cat({record(g, 65535), record(g, 4465)})},
    };
    for (const auto &c : cases) EXPECT_EQ(rgb_job(repeat(g, c.count)), c.expected) << c.count << " pixels";
    // The count's bytes as the file holds them: 4465 is 17 * 256 + 113.
    const Bytes tail = rgb_job(repeat(g, 70000));
    ASSERT_GE(tail.size(), 9u);
    EXPECT_EQ(Bytes(tail.end() - 9, tail.end()), (Bytes{0, 0, 0, 5, 5, 5, 113, 17, 0}));
}

TEST(gestfich_test, rgb_store_mixed_colours_and_black) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    const Couleur a{1, 2, 3}, b{1, 2, 4}, black{0, 0, 0}, near{0, 0, 1};
    const struct {
        const char *what;
        std::vector<Couleur> pixels;
        Bytes expected;
    } cases[] = {
        {"one black", {black}, {0, 0, 1}},
        {"four black", repeat(black, 4), {0, 0, 0, 0, 0, 1, 4, 0, 0}},
        {"black and 0,0,1 mixed", {black, near, near, black, black}, {0, 0, 0, 0, 0, 1, 5, 0, 0}},
        {"colours differ in one component", {a, b, a, b}, cat({literal(a), literal(b), literal(a), literal(b)})},
        {"run then other colour", {a, a, a, a, a, b, b}, cat({record(a, 5), literal(b), literal(b)})},
        {"run, literal, run", {a, a, a, a, b, a, a, a, a}, cat({record(a, 4), literal(b), record(a, 4)})},
    };
    for (const auto &c : cases) EXPECT_EQ(rgb_job(c.pixels), c.expected) << c.what;

    Image image;
    open_new_job(image, 10, 10, 0, 9);
    Couleur mine = black;
    memo(image, mine);
    EXPECT_EQ(mine.b, 1) << "the caller's colour is changed too";
    EXPECT_EQ(image.compteur, 1);
    EXPECT_EQ(image.packing, 0);
    finish(image);
}

// Alternating colours stay literal and flush 27000 bytes every 9000 pixels;
// after a flush even a repeated colour starts afresh as a literal pixel.
TEST(gestfich_test, rgb_store_flush_starts_afresh) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    const Couleur a{10, 20, 30}, b{40, 50, 60}, c{7, 8, 9};
    {
        Image image;
        open_new_job(image, 1000, 1000, 0, 999);
        for (int k = 0; k < 9000; ++k) {
            Couleur p = k % 2 ? b : a;
            memo(image, p);
            if (k == 8998) {
                EXPECT_EQ(image.size, 0u);
            }
        }
        EXPECT_EQ(image.size, 27000u);
        EXPECT_EQ(image.pos, image.dta);
        Couleur again = b;
        memo(image, again);
        EXPECT_EQ(image.compteur, 1);
        EXPECT_EQ(image.packing, 0);
        finish(image);
        EXPECT_EQ(read_bytes("IMAGE.001").size(), 27003u);
    }
    // The first of ten pixels of a third colour completes the first flush;
    // the other nine make one record.
    std::vector<Couleur> pixels;
    Bytes expected;
    for (int k = 0; k < 8999; ++k) {
        pixels.push_back(k % 2 ? b : a);
        const Bytes l = literal(k % 2 ? b : a);
        expected.insert(expected.end(), l.begin(), l.end());
    }
    for (int k = 0; k < 10; ++k) pixels.push_back(c);
    expected = cat({expected, literal(c), record(c, 9)});
    EXPECT_EQ(rgb_job(pixels), expected);
}

// A run still open at closing is written whole; the header keeps its state,
// and opening again resets it.
TEST(gestfich_test, rgb_job_closed_with_open_run) {
    TempDir dir;
    ChangeDir in(dir.path());
    QuietConsole console;
    const Couleur g{9, 8, 7};
    Image image;
    open_new_job(image, 1000, 10, 0, 9);
    for (int k = 0; k < 300; ++k) {
        Couleur p = g;
        memo(image, p);
    }
    image.nextx = 300;
    finish(image);
    EXPECT_EQ(read_bytes("IMAGE.001"), (Bytes{0, 0, 0, 9, 8, 7, 44, 1, 0}));
    const Bytes h = read_bytes("HEADER.001");
    EXPECT_EQ(le16(h, 152), 1u);
    EXPECT_EQ(le16(h, 154), 300u);
    EXPECT_EQ(le32(h, 24), 300u) << "an RGB job keeps its position";
    EXPECT_EQ(le32(h, 32), 9u);

    prepare(image);
    EXPECT_EQ(image.packing, 0);
    EXPECT_EQ(image.compteur, 0);
    EXPECT_EQ(image.current_color.r | image.current_color.v | image.current_color.b, 0);
    EXPECT_EQ(image.pos, image.dta);
    EXPECT_EQ(image.size, 9u);
    for (int k = 0; k < 2; ++k) {
        Couleur p = g;
        memo(image, p);
    }
    image.nextx = 302;
    finish(image);
    EXPECT_EQ(read_bytes("IMAGE.001"), cat({record(g, 300), literal(g), literal(g)}));
    EXPECT_EQ(image.size, 15u);
}

// ---- failed writes -----------------------------------------------------------

void store_alternating(Image &image, int count) {
    for (int k = 0; k < count; ++k) {
        Couleur p{static_cast<uint8_t>(k % 2 + 1), 0, 0};
        memo(image, p);
    }
}

// A write of the job's files that fails ends the run with status 3 and
// leaves neither file: no header naming samples its data file lacks, no data
// file without its header.  For a continued job the earlier header goes too.
TEST(gestfich_test, failed_writes_end_with_status_3_and_leave_no_job) {
    const struct {
        const char *what;
        bool continued;                  // a header of an earlier opening stands
        std::function<void(Image &)> run;
        const char *message;
    } cases[] = {
        {"the flush of the 1-bit store", false,
         [](Image &image) {
             limit_file_size(8192);
             store_until(image, 300000);
         },
         "^Écriture du fichier 'IMAGE.001' impossible : File too large\n$"},
        {"the flush of a continued job", true,
         [](Image &image) {
             limit_file_size(8192);
             store_until(image, 300000);
         },
         "^Écriture du fichier 'IMAGE.001' impossible : File too large\n$"},
        {"the last bytes at closing", false,
         [](Image &image) {
             store_until(image, 100000);
             limit_file_size(4096);
             finish(image);
         },
         "^Écriture du fichier 'IMAGE.001' impossible : File too large\n$"},
        {"the flush of the RGB store", false,
         [](Image &image) {
             limit_file_size(100);
             store_alternating(image, 9000);
         },
         "^Écriture du fichier 'IMAGE.001' impossible : File too large\n$"},
        {"the header, a directory standing under its name", false,
         [](Image &image) {
             store_until(image, 128);
             mkdir("HEADER.001", 0755);
             finish(image);
         },
         "^Écriture du fichier 'HEADER.001' impossible : Is a directory\n$"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ChangeDir in(dir.path());
        QuietConsole console;
        if (c.continued) {
            Image first;
            open_new_job(first, 1000, 300, 0, 299);
            store_until(first, 8000);
            finish(first);
            ASSERT_TRUE(file_exists("HEADER.001"));
        }
        EXPECT_EXIT(
            {
                Image image;
                if (c.continued) {
                    prepare(image);
                } else {
                    open_new_job(image, 1000, 300, 0, 299);
                }
                c.run(image);
            },
            testing::ExitedWithCode(3), c.message);
        EXPECT_FALSE(file_exists("IMAGE.001"));
        struct stat st;
        if (stat("HEADER.001", &st) == 0) {
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a header was left";
        }
    }
}

}  // namespace
