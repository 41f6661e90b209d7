// The Group 4 coder against libtiff's: the same bytes for small pictures
// made to hit each code and each edge, for random ones and for a real tile,
// whole or coded in bands and joined, and both libtiff and the program's
// own decoder decode them back to the picture; broken bytes stop the
// decoder, never beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "g4_reference.h"
#include "platform/allocation_seam.h"
#include "print/g4_decode.h"
#include "print/g4_encode.h"
#include "print/tile_bitmaps.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

TilePicture paper(int width, int height) {
    TilePicture p;
    p.width = width;
    p.height = height;
    p.bits.assign(p.row_bytes() * static_cast<std::size_t>(height), 0);
    return p;
}

void ink(TilePicture &p, int x, int y) { p.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); }

// Ink from x0 up to but not including x1 on row y.
void ink_run(TilePicture &p, int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x) ink(p, x, y);
}

// Paper with ink from x0 up to but not including x1 on row y, for each
// {y, x0, x1}.
struct Run {
    int y, x0, x1;
};
TilePicture with_runs(int width, int height, std::initializer_list<Run> runs) {
    TilePicture p = paper(width, height);
    for (const Run &r : runs) ink_run(p, r.y, r.x0, r.x1);
    return p;
}

// "" when the bytes are equal, else where they first differ.
std::string difference(const std::vector<uint8_t> &got, const std::vector<uint8_t> &want) {
    std::size_t k = 0;
    while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
    if (k == got.size() && k == want.size()) return "";
    return std::to_string(got.size()) + " bytes against libtiff's " + std::to_string(want.size()) +
           ", first different byte " + std::to_string(k);
}

// Row boundaries of `count` bands of nearly equal height (some empty when
// there are more bands than rows).
std::vector<int> band_edges(int height, int count) {
    std::vector<int> edges;
    for (int k = 0; k <= count; ++k) edges.push_back(static_cast<int>(static_cast<long>(height) * k / count));
    return edges;
}

// The picture of `width` x `height` whose Group 4 bytes are `g4`, by the
// program's decoder; false when it stops before the last row.
bool decode_g4(const std::vector<uint8_t> &g4, int width, int height, TilePicture &picture) {
    picture = paper(width, height);
    G4Decoder decoder(g4.data(), g4.size(), width);
    for (int y = 0; y < height; ++y)
        if (!decoder.next_row(picture.row(y))) return false;
    return true;
}

// One coder's memory, reused from picture to picture as a worker's is.
struct Coder {
    std::vector<uint8_t> whole, joined;
    std::vector<G4Band> bands;
};

// The picture coded whole and in 1, 2, 3, 7 bands and bands of one row
// gives libtiff's bytes, which libtiff decodes back to the picture.
void expect_libtiff_bytes(const TilePicture &picture, Coder &coder) {
    std::vector<uint8_t> want;
    ASSERT_TRUE(reference_encode_g4(picture, want));
    ASSERT_TRUE(encode_g4(picture, coder.whole));
    EXPECT_EQ(difference(coder.whole, want), "") << "the whole page";

    for (const int count : {1, 2, 3, 7, picture.height}) {
        const std::vector<int> edges = band_edges(picture.height, count);
        if (coder.bands.size() < static_cast<std::size_t>(count)) coder.bands.resize(static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k) ASSERT_TRUE(encode_g4_band(picture, edges[k], edges[k + 1], coder.bands[k]));
        ASSERT_TRUE(join_g4_bands(coder.bands.data(), count, coder.joined));
        EXPECT_EQ(difference(coder.joined, want), "") << count << " bands";
    }

    TilePicture decoded;
    ASSERT_TRUE(reference_decode_g4(coder.whole, picture.width, picture.height, decoded));
    EXPECT_TRUE(decoded.bits == picture.bits) << "libtiff decodes another picture";
    ASSERT_TRUE(decode_g4(coder.whole, picture.width, picture.height, decoded));
    EXPECT_TRUE(decoded.bits == picture.bits) << "the decoder gives another picture";
}

struct Fixture {
    const char *name;
    std::function<TilePicture()> make;
};

// Run lengths around the make-up codes' steps: 64, the last of each colour's
// own (1728), the first and last shared (1792, 2560), and past 2560, where a
// run takes more than one make-up code.
const int kRunLengths[] = {1, 2, 63, 64, 65, 127, 128, 1727, 1728, 1729, 1791, 1792, 1793,
                           2559, 2560, 2561, 2623, 2624, 2625, 5119, 5120, 5121, 6655, 6656};

const Fixture kFixtures[] = {
    {"paper", [] { return paper(6656, 3); }},
    {"ink",
     [] {
         TilePicture p = paper(6656, 3);
         p.bits.assign(p.bits.size(), 0xff);
         return p;
     }},
    {"pixels at both edges",
     [] { return with_runs(72, 6, {{0, 0, 1}, {1, 71, 72}, {2, 0, 1}, {2, 71, 72}, {3, 1, 71}, {4, 0, 72}}); }},
    {"pixels at word boundaries",
     [] {
         return with_runs(200, 9,
                          {{0, 63, 64}, {1, 64, 65}, {2, 65, 66}, {3, 63, 65}, {4, 64, 66}, {5, 63, 66},
                           {6, 127, 129}, {7, 199, 200}, {8, 0, 64}});
     }},
    {"alternating pixels",
     [] {
         // Row 2 repeats row 1.
         TilePicture p = paper(72, 5);
         const int first[] = {0, 1, 1, 0, 1};
         for (int y = 0; y < 5; ++y)
             for (int x = first[y]; x < 72; x += 2) ink(p, x, y);
         return p;
     }},
    {"alternating pixels, a page wide",
     [] {
         TilePicture p = paper(6656, 3);
         for (int y = 0; y < 3; ++y)
             for (int x = y % 2; x < 6656; x += 2) ink(p, x, y);
         return p;
     }},
    {"long runs of ink",
     [] {
         // From the left edge, and from one pixel in.
         TilePicture p = paper(6656, 2 * static_cast<int>(std::size(kRunLengths)) + 1);
         int y = 0;
         for (const int length : kRunLengths) {
             const int x = length < 6656 ? 1 : 0;
             ink_run(p, y++, 0, length);
             ink_run(p, y++, x, x + length);
         }
         return p;
     }},
    {"long runs of paper",
     [] {
         // Paper between ink, under a row of ink.
         TilePicture p = paper(6656, 2 * static_cast<int>(std::size(kRunLengths)) + 1);
         p.bits.assign(p.bits.size(), 0xff);
         int y = 1;
         for (const int length : kRunLengths) {
             const int first = length < 6656 ? 1 : 0;
             for (int x = first; x < first + length; ++x) p.row(y)[x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
             y += 2;
         }
         return p;
     }},
    {"width of 8",
     [] {
         TilePicture p = paper(8, 6);
         const uint8_t rows[] = {0x80, 0x01, 0xff, 0x00, 0x3c, 0x81};
         for (int y = 0; y < 6; ++y) p.row(y)[0] = rows[y];
         return p;
     }},
    {"width of 64", [] { return with_runs(64, 4, {{0, 0, 1}, {0, 63, 64}, {1, 1, 63}, {2, 32, 64}}); }},
    {"one row", [] { return with_runs(6656, 1, {{0, 5, 3000}, {0, 4000, 4001}, {0, 6600, 6656}}); }},
    {"lines of every slope",
     [] {
         // A line moving s pixels a row, s = -6 ... 6: vertical modes up to
         // 3, horizontal beyond, and passes where a line ends.
         TilePicture p = paper(400, 40);
         for (int s = -6; s <= 6; ++s)
             for (int y = 0; y < 30; ++y) {
                 const int x = 200 + 15 * s + s * y / 3;
                 if (x >= 0 && x < 400) ink_run(p, y + (s + 6) % 5, x, std::min(x + 1 + (s & 1), 400));
             }
         return p;
     }},
    {"passes", [] { return with_runs(64, 4, {{0, 10, 20}, {0, 24, 26}, {2, 30, 32}, {3, 0, 40}}); }},
    {"test tile", [] { return test_picture(96, 40, 7); }},
    {"test tile, a page wide", [] { return test_picture(6656, 24, 3); }},
};

TEST(g4_encode_test, fixtures_give_libtiffs_bytes_in_any_bands) {
    Coder coder;
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.name);
        expect_libtiff_bytes(f.make(), coder);
    }
}

// Noise of several densities, and outlines of random ellipses (every slope,
// lines that start and end), on random widths.
TEST(g4_encode_test, random_pictures_give_libtiffs_bytes_in_any_bands) {
    std::mt19937 random(23);
    Coder coder;
    for (int n = 0; n < 60; ++n) {
        const int width = n % 10 == 0 ? 6656 : 8 * std::uniform_int_distribution<int>(1, 120)(random);
        const int height = std::uniform_int_distribution<int>(1, 48)(random);
        TilePicture p = paper(width, height);
        if (n % 2 == 0) {
            const double density = std::vector<double>{0.5, 0.1, 0.01, 0.97}[static_cast<std::size_t>(n / 2 % 4)];
            std::bernoulli_distribution inked(density);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (inked(random)) ink(p, x, y);
        } else {
            std::uniform_real_distribution<double> u(0, 1);
            struct Ellipse {
                double cx, cy, rx, ry;
            };
            std::vector<Ellipse> shapes;
            for (int k = 0; k < 6; ++k)
                shapes.push_back({u(random) * width, u(random) * height, 1 + u(random) * width / 2,
                                  1 + u(random) * height});
            auto inside = [&](int x, int y) {
                int count = 0;
                for (const Ellipse &e : shapes) {
                    const double dx = (x - e.cx) / e.rx, dy = (y - e.cy) / e.ry;
                    count += dx * dx + dy * dy < 1;
                }
                return count % 2;
            };
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (inside(x, y) != inside(x + 1, y) || inside(x, y) != inside(x, y + 1)) ink(p, x, y);
        }
        SCOPED_TRACE("picture " + std::to_string(n) + ", " + std::to_string(width) + " x " + std::to_string(height));
        expect_libtiff_bytes(p, coder);
    }
}

// A tile of the built program: its bytes whole and in bands, the bands
// coded at once on threads.
TEST(g4_encode_test, real_tile_gives_libtiffs_bytes_in_bands_on_threads) {
    PosterDir w;
    RunOptions o;
    o.args = {"-n", "1", "--no-pdf", "-C", w.dir.path()};
    const RunResult r = run_program(frachead_exe(), o);
    ASSERT_EQ(r.status, 0) << r.err;
    const TileBitmaps tiles(w.dir.path(), test_layout(1, 6656, 4584));
    TilePicture tile;
    std::string message;
    ASSERT_TRUE(tiles.load(0, tile, message)) << message;

    Coder coder;
    expect_libtiff_bytes(tile, coder);

    std::vector<uint8_t> want;
    ASSERT_TRUE(reference_encode_g4(tile, want));
    const int count = 7;
    const std::vector<int> edges = band_edges(tile.height, count);
    std::vector<G4Band> bands(count);
    std::vector<char> ok(count, 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k)
        threads.emplace_back([&, k] { ok[k] = encode_g4_band(tile, edges[k], edges[k + 1], bands[k]); });
    for (std::thread &t : threads) t.join();
    for (int k = 0; k < count; ++k) ASSERT_TRUE(ok[k]) << "band " << k;
    std::vector<uint8_t> joined;
    ASSERT_TRUE(join_g4_bands(bands.data(), count, joined));
    EXPECT_EQ(difference(joined, want), "");
}

// Bytes cut short or with a bit turned stop the decoder with false, or give
// rows, but it reads nothing past them (the sanitizer build watches) and
// says false from then on.
TEST(g4_encode_test, broken_bytes_stop_the_decoder) {
    const TilePicture picture = test_picture(96, 40, 7);
    std::vector<uint8_t> g4;
    ASSERT_TRUE(encode_g4(picture, g4));
    std::vector<uint8_t> row(12);
    int stopped = 0;
    for (std::size_t cut = 0; cut < g4.size(); ++cut) {
        // A copy of exactly the bytes kept, so that a read past them is seen.
        const std::vector<uint8_t> kept(g4.begin(), g4.begin() + static_cast<std::ptrdiff_t>(cut));
        G4Decoder decoder(kept.data(), kept.size(), picture.width);
        int rows = 0;
        while (rows < picture.height && decoder.next_row(row.data())) ++rows;
        if (rows < picture.height) {
            ++stopped;
            EXPECT_FALSE(decoder.next_row(row.data()));
        }
    }
    // Only the last bytes, the end of the block, can go unmissed.
    EXPECT_GE(stopped, static_cast<int>(g4.size()) - 3);
    std::mt19937 random(5);
    for (int k = 0; k < 2000; ++k) {
        std::vector<uint8_t> turned = g4;
        turned[random() % turned.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
        G4Decoder decoder(turned.data(), turned.size(), picture.width);
        for (int y = 0; y < picture.height + 2 && decoder.next_row(row.data()); ++y) {
        }
    }
}

// When the bytes cannot grow, each call says so, and the same memory works
// once there is memory again.
TEST(g4_encode_test, memory_that_runs_out_gives_false) {
    const TilePicture p = test_picture(400, 30, 2);
    std::vector<uint8_t> out;
    G4Band band;
    refuse_allocation(kG4BytesWhat);
    EXPECT_FALSE(encode_g4(p, out));
    EXPECT_FALSE(encode_g4_band(p, 0, p.height, band));
    refuse_allocation(nullptr);
    ASSERT_TRUE(encode_g4_band(p, 0, p.height, band));
    refuse_allocation(kG4BytesWhat);
    EXPECT_FALSE(join_g4_bands(&band, 1, out));
    refuse_allocation(nullptr);

    std::vector<uint8_t> want;
    ASSERT_TRUE(reference_encode_g4(p, want));
    ASSERT_TRUE(encode_g4(p, out));
    EXPECT_EQ(difference(out, want), "");
    ASSERT_TRUE(join_g4_bands(&band, 1, out));
    EXPECT_EQ(difference(out, want), "");
}

}  // namespace
