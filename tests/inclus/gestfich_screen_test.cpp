// The status screen, the progress line, what job closing shows, and jobs
// continued from odd saved values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "inclus/gestfich.h"
#include "platform/console.h"
#include "support/test_support.h"

namespace {

using Console = ConsoleCapture;

// The length is compared first: with an end longer than the text, the unsigned subtraction would
// wrap to a huge position and compare would throw.
bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Image record(int32_t maxx, int32_t maxy, float sizex, float sizey) {
    Image image;
    image.maxx = maxx;
    image.maxy = maxy;
    image.sizex = sizex;
    image.sizey = sizey;
    image.firstline = 0;
    image.lastline = 99;
    return image;
}

// An array, not a pointer, so that sizeof kTitle - 1 is the length of the text without its zero.
const char kTitle[] = "             Gestionnaire d'images\n\n\n";

TEST(gestfich_test, status_screen_columns_and_values) {
    Console console(true);
    // Resolution is pixels * 2.54 / size in cm: 600 * 2.54 / 2.54 = 600.00 for x, and 3000 * 2.54
    // / 21 = 362.857, shown as 362.86, for y.
    Image image = record(600, 3000, 2.54f, 21.0f);
    initialisation(image);
    EXPECT_EQ(console.take(), std::string("\x1b[H\x1b[2J") + kTitle +
                                  " Définition graphique         x:      600\n"
                                  "                              y:     3000\n"
                                  " Taille de l'image            x:        2.54 cm\n"
                                  "                              y:       21.00 cm\n"
                                  " Résolution                   x:      600.00 dpi\n"
                                  "                              y:      362.86 dpi\n"
                                  " Première ligne à calculer     :        0\n"
                                  " Dernière ligne à calculer     :       99\n"
                                  " Prochain point à calculer    x:        0\n"
                                  "                              y:        0\n"
                                  " Nombre de lignes restantes    :      100\n"
                                  " Taille actuelle du fichier    :        0\n"
                                  " Commentaire                   :Sans commentaire\n\n");
    // At the end of the job, with a comment read with its line end.
    image.nextx = 17;
    // One past lastline, 99, so 99 - 100 + 1 = 0 lines remain.
    image.nexty = 100;
    image.size = 123456789;
    // The screen puts two line ends after the comment; the one carried by the comment itself makes
    // the third expected below.
    std::strcpy(image.comment, "Z3-1=0..Image 001\n");
    initialisation(image);
    const std::string end = console.take();
    EXPECT_NE(end.find(" Prochain point à calculer    x:       17\n"
                       "                              y:      100\n"
                       " Nombre de lignes restantes    :        0\n"
                       " Taille actuelle du fichier    :123456789\n"
                       " Commentaire   :Z3-1=0..Image 001\n\n\n"),
              std::string::npos)
        << end;
    EXPECT_TRUE(ends_with(end, " Commentaire   :Z3-1=0..Image 001\n\n\n")) << end;
}

// Sizes that are no number, or no positive number, give no resolution; a
// job without lines gives no share.  Nothing prints "inf" or "nan".
TEST(gestfich_test, status_screen_and_progress_line_with_odd_sizes) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        // Used for both directions. A finite size is still shown, even -0.00, but gives a
        // resolution only above zero.
        float size;
        const char *size_text, *resolution_text;
    } cases[] = {
        {0.0f, "        0.00 cm", "           - dpi"},  {-0.0f, "       -0.00 cm", "           - dpi"},
        {-1.0f, "       -1.00 cm", "           - dpi"}, {inf, "           - cm", "           - dpi"},
        {nan, "           - cm", "           - dpi"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        Console console;
        Image image = record(600, 0, c.size, c.size);
        initialisation(image);
        image.nexty = 10;
        completed(image);
        const std::string text = console.take();
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("x:") + c.size_text + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("y:") + c.size_text + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("x:") + c.resolution_text + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("y:") + c.resolution_text + "\n"), std::string::npos) << text;
        EXPECT_TRUE(ends_with(text, "\n   Ligne n°000010    ;     -%\n")) << text;
    }
}

TEST(gestfich_test, progress_line_rewritten_in_column_4) {
    const struct {
        bool tty;
        // The share is nexty * 100 / maxy, 10 of 16 giving 62.50, and "-" if maxy is not positive.
        // The line number is padded to six places with the sign included, so -3 becomes -00003. At
        // 100.00 the text grows by one character.
        int32_t nexty, maxy;
        std::string text;
    } cases[] = {
        {false, 10, 16, "   Ligne n°000010    ;   62.50%\n"},
        {true, 10, 16, "\x1b[4GLigne n°000010    ;   62.50%"},
        {false, 4584, 4584, "   Ligne n°004584    ;   100.00%\n"},
        {false, 1, 3, "   Ligne n°000001    ;   33.33%\n"},
        {false, -3, -4, "   Ligne n°-00003    ;     -%\n"},
    };
    for (const auto &c : cases) {
        Console console(c.tty);
        Image image = record(8, c.maxy, 1, 1);
        image.nexty = c.nexty;
        // Called twice with the same record: both calls must print, so what is shown depends on
        // the record and not on an earlier call. On a terminal the second text starts at column 4
        // again and covers the first.
        completed(image);
        completed(image);
        EXPECT_EQ(console.take(), c.text + c.text);
    }
}

// A log gets a progress line for every tenth of the image and one for the
// job's last line; a terminal gets every line.
TEST(gestfich_test, progress_lines_of_a_log) {
    const struct {
        int32_t maxy, lastline;
        // A line is shown when it is the first to reach a further tenth: 4584 / 10 = 458.4, so
        // 459, then 916.8, so 917. The job that stops early adds 55, its lastline + 1. With 7
        // lines, each one reaches a new tenth.
        std::vector<int32_t> shown;
    } cases[] = {
        {4584, 4583, {459, 917, 1376, 1834, 2292, 2751, 3209, 3668, 4126, 4584}},
        {100, 54, {10, 20, 30, 40, 50, 55}},
        {7, 6, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const auto &c : cases) {
        for (const bool tty : {false, true}) {
            Console console(tty);
            Image image = record(8, c.maxy, 1, 1);
            image.lastline = c.lastline;
            // completed is called once a line is done and nexty already points past it, so the
            // walk goes from 1 to lastline + 1.
            for (image.nexty = 1; image.nexty <= c.lastline + 1; ++image.nexty) completed(image);
            const std::string text = console.take();
            if (tty) {
                size_t rewrites = 0;
                // The step of one after a match moves the search past it; otherwise the same match
                // would be found forever.
                for (size_t at = 0; (at = text.find("\x1b[4GLigne n°", at)) != std::string::npos; ++at) ++rewrites;
                EXPECT_EQ(rewrites, static_cast<size_t>(c.lastline + 1)) << c.maxy;
                continue;
            }
            std::string expected;
            for (const int32_t y : c.shown) {
                char line[64];
                std::snprintf(line, sizeof line, "   Ligne n°%06d    ;   %3.2f%%\n", y, y * 100.0 / c.maxy);
                expected += line;
            }
            EXPECT_EQ(text, expected) << c.maxy;
        }
    }
}

// Closing shows the status screen with the saved values, then an empty line.
TEST(gestfich_test, finish_shows_the_saved_state) {
    TempDir dir;
    ChangeDir in(dir.path());
    Console console;
    write_file("defs.txt", "001\n64 4 0 3 2.54 1.0\nc");
    Image image;
    prepare(image);
    EXPECT_EQ(console.take(), "");
    initialisation(image);
    EXPECT_EQ(console.take().substr(0, sizeof kTitle - 1), kTitle);
    // Thirteen pixels are one whole byte and five left over. Only whole bytes are saved: finish
    // sets the position back to pixel 8 and the size to 1, so that a continued job computes the
    // five again.
    for (int k = 0; k < 13; ++k) {
        memo_bmp_nb(image, Couleur{1, 0, 0});
        ++image.nextx;
    }
    finish(image);
    const std::string text = console.take();
    EXPECT_EQ(text.substr(0, sizeof kTitle - 1), kTitle);
    EXPECT_NE(text.find(" Prochain point à calculer    x:        8\n"
                        "                              y:        0\n"
                        " Nombre de lignes restantes    :        4\n"
                        " Taille actuelle du fichier    :        1\n"
                        " Commentaire   :c\n\n\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(ends_with(text, "\n\n\n"));
    // Both pointers must be null after closing, so the record no longer refers to anything of the
    // ended job.
    EXPECT_EQ(image.dta, nullptr);
    EXPECT_EQ(image.FDAT, nullptr);
}

void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> 8 * k);
}

// Saved values no real job has: the job opens, shows, stores, reports and
// closes without fault (the sanitizer build checks the memory side).
TEST(gestfich_test, continued_job_with_odd_saved_values) {
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    const uint32_t nan_bits = 0x7fc00000u, inf_bits = 0x7f800000u;
    const struct {
        int32_t maxx, maxy, firstline, lastline, nextx, nexty;
        uint32_t sizex, sizey;
        // The count on the opening screen, lastline - nexty + 1, cut to 32 bits. In the first case
        // the true count is 4294967291, which appears as -5.
        long remaining;
        // At eight pixels a byte: the second case ends after 3 pixels and the last after 1, giving
        // 0; the other three stop at 20, giving 2.
        int bytes;  // whole bytes of the pixels stored
    } cases[] = {
        {-5, 0, lo, hi, 7, lo + 5, nan_bits, inf_bits, -5, 2},
        {hi, hi, 0, hi - 1, hi - 3, hi - 1, 0, 0x80000000u, 1, 0},
        {0, -7, hi, hi, -100, hi, 0x3f800000u, nan_bits, 1, 2},
        {16, 4, 0, 3, -100, 2, 0x3f800000u, 0x3f800000u, 2, 2},
        {lo, lo, lo, lo, lo, lo, inf_bits, inf_bits, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "maxx " << c.maxx << " nexty " << c.nexty);
        TempDir dir;
        ChangeDir in(dir.path());
        Console console;
        std::vector<uint8_t> h(156, 0);
        put32(h, 0, static_cast<uint32_t>(c.maxx));
        put32(h, 4, static_cast<uint32_t>(c.maxy));
        put32(h, 8, static_cast<uint32_t>(c.firstline));
        put32(h, 12, static_cast<uint32_t>(c.lastline));
        put32(h, 16, c.sizex);
        put32(h, 20, c.sizey);
        put32(h, 24, static_cast<uint32_t>(c.nextx));
        put32(h, 28, static_cast<uint32_t>(c.nexty));
        // Two below 2^32, so two stored bytes bring the size to 0.
        put32(h, 32, 0xfffffffeu);
        std::memset(h.data() + 36, 'k', 90);
        std::memcpy(h.data() + 126, "IMAGE.777", 10);
        std::memcpy(h.data() + 139, "HEADER.777", 11);
        write_file("HEADER.777", std::string(h.begin(), h.end()));
        // Two bytes, far from the saved size: the job is opened all the same and pixels are added
        // after them.
        write_file("IMAGE.777", "ab");
        write_file("defs.txt", "777\n");
        Image image;
        prepare(image);
        initialisation(image);
        // The caller's walk, bounded here: these jobs need not end.
        for (int k = 0; k < 20 && image.nexty <= image.lastline; ++k) {
            memo_bmp_nb(image, Couleur{1, 0, 0});
            // The comparison is >= because maxx may be zero or negative: with maxx -5 and nextx 7
            // the first step already ends the line, where == would not match.
            if (++image.nextx >= image.maxx) {
                image.nextx = 0;
                ++image.nexty;
                completed(image);
            }
        }
        finish(image);
        // Taken once for the opening screen, the progress lines and the closing screen together,
        // so the remaining count is found even though the walk changes it before closing.
        const std::string text = console.take();
        EXPECT_EQ(text.find("nan"), std::string::npos) << text;
        EXPECT_EQ(text.find("inf"), std::string::npos) << text;
        char remaining[64];
        std::snprintf(remaining, sizeof remaining, " Nombre de lignes restantes    :%9ld\n", c.remaining);
        EXPECT_NE(text.find(remaining), std::string::npos) << text;
        EXPECT_NE(text.find(" Commentaire   :" + std::string(89, 'k') + "\n\n"), std::string::npos);
        EXPECT_EQ(read_file("IMAGE.777"), "ab" + std::string(static_cast<size_t>(c.bytes), '\xff'));
        EXPECT_EQ(image.size, 0xfffffffeu + static_cast<uint32_t>(c.bytes)) << "wraps";
        EXPECT_EQ(file_size("HEADER.777"), 156);
    }
}

}  // namespace
