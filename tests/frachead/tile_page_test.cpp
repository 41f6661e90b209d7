#include "frachead/tile_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/allocation_seam.h"
#include "platform/directory.h"
#include "platform/late_removal.h"
#include "print/poster_layout.h"
#include "print/tile_bitmaps.h"
#include "support/fs_faults.h"
#include "support/test_support.h"

namespace {

const char kDataName[] = "IMAGE.007";
const char kBitmapName[] = "img007.bmp";

std::string shipped_template() { return read_file(assets_dir() + "/refhead.bmp"); }

BmpHeader shipped_header() {
    const std::string bytes = shipped_template();
    BmpHeader header{};
    std::copy(bytes.begin(), bytes.begin() + kBmpHeaderSize, header.begin());
    return header;
}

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
        write_file(kDataName, rows(data_rows, 0x5A));
        write_file(kBitmapName, "an earlier page");
        ConsoleCapture console;
        write_tile_page(Job(16).image, Job(16).tile, shipped_header());
        EXPECT_EQ(console.text(), data_rows == 16 ? "" : "Probleme nb de lignes\n");
        EXPECT_EQ(file_size(kBitmapName), 62 + data_rows * 832);
        // The earlier page is freed on the remover's thread.
        wait_for_removals();
        EXPECT_EQ(listing(), (std::vector<std::string>{kDataName, kBitmapName}));
    }
}

// The picture made from a tile's lines in memory is the page as the printed
// poster reads it back, band by band, under either palette.
TEST(tile_page_test, picture_from_the_lines_is_the_page) {
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "palette swapped" : "shipped palette");
        TempDir dir;
        ChangeDir in(dir.path());
        const int32_t LY = 12;
        auto lines = std::make_shared<LineBatch>();
        lines->width = 6656;
        lines->lines = LY;
        lines->allocate();
        unsigned seed = 7;
        for (uint8_t &byte : lines->bits) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<uint8_t>(seed >> 16 & seed >> 8);
        }
        write_file(kDataName, std::string(lines->bits.begin(), lines->bits.end()));
        BmpHeader header = shipped_header();
        if (swapped)
            for (int k = 0; k < 4; ++k) std::swap(header[54 + k], header[58 + k]);
        EXPECT_EQ(write_tile_page(Job(LY).image, Job(LY).tile, header), static_cast<uint32_t>(LY));

        // A row is ready once the line it comes from and those on either
        // side of it are: the page's top row comes from the last lines.
        const PagePicture early(lines, header);
        EXPECT_FALSE(early.ready(0, 1));
        lines->ready[LY - 1] = true;
        lines->ready[LY - 2] = true;
        EXPECT_TRUE(early.ready(0, 1));
        EXPECT_FALSE(early.ready(0, 2));
        EXPECT_FALSE(early.ready(LY - 1, LY));
        lines->ready[0] = true;
        lines->ready[1] = true;
        EXPECT_TRUE(early.ready(LY - 1, LY));
        for (int32_t k = 0; k < LY; ++k) lines->ready[k] = true;
        EXPECT_TRUE(early.ready(0, LY));

        const TileBitmaps pages(".", poster_layout(1, 6656, LY, 600, 297, 210, 7.657, 8.0));
        TilePicture read, made;
        std::string message;
        ASSERT_TRUE(pages.load(7, read, message)) << message;
        const PagePicture picture(lines, header);
        ASSERT_EQ(picture.width(), 6656);
        ASSERT_EQ(picture.height(), LY);
        made.width = 6656;
        made.height = LY;
        made.bits.assign(read.bits.size(), 0x33);
        for (const auto &band : {std::make_pair(0, 1), std::make_pair(1, 7), std::make_pair(7, LY)})
            picture.make(made.row(band.first), band.first, band.second);
        EXPECT_TRUE(made.bits == read.bits);
    }
}

// Templates that cannot serve the pages: status 255 before anything is
// computed, one line naming the template and what is wrong with it.  The
// shipped template, and one with other sizes and palette, are taken.
TEST(tile_page_test, template_checks) {
    const auto spoilt = [](std::function<void(std::string &)> change) {
        return [change] {
            std::string t = shipped_template();
            change(t);
            write_file("refhead.bmp", t);
        };
    };
    const struct {
        const char *what;
        std::function<void()> make;
        const char *message;  // empty: accepted
    } cases[] = {
        {"the shipped template", spoilt([](std::string &) {}), ""},
        {"other sizes and palette, longer file", spoilt([](std::string &t) {
             t[2] = 1, t[18] = 9, t[22] = 9, t[34] = 5, t[54] = '\xff';
             t += "trailing bytes";
         }),
         ""},
        {"missing", [] {}, "^Ouverture du modèle 'refhead\\.bmp' impossible : No such file[^\n]*\n$"},
        {"a directory", [] { mkdir("refhead.bmp", 0755); },
         "^Ouverture du modèle 'refhead\\.bmp' impossible : c'est un répertoire, pas un fichier ordinaire\n$"},
        {"a named pipe", [] { mkfifo("refhead.bmp", 0644); },
         "^Ouverture du modèle 'refhead\\.bmp' impossible : c'est un tube nommé, pas un fichier ordinaire\n$"},
        {"a device of zeros", [] { symlink("/dev/zero", "refhead.bmp"); },
         "^Ouverture du modèle 'refhead\\.bmp' impossible : c'est un périphérique, pas un fichier ordinaire\n$"},
        {"61 bytes", spoilt([](std::string &t) { t.resize(61); }),
         "^Le modèle 'refhead\\.bmp' ne contient que 61 octets : il en faut 62\n$"},
        {"62 zeros", spoilt([](std::string &t) { t.assign(62, '\0'); }),
         "^Modèle 'refhead\\.bmp' refusé : il ne commence pas par \"BM\"\\.\n$"},
        {"not BM", spoilt([](std::string &t) { t[1] = 'A'; }), "refusé : il ne commence pas par \"BM\""},
        {"8 bits per pixel", spoilt([](std::string &t) { t[28] = 8; }),
         "refusé : ses pixels ont 8 bits, il en faut 1\\.\n$"},
        {"bits per pixel above 255", spoilt([](std::string &t) { t[29] = 1; }), "ses pixels ont 257 bits"},
        {"rows at offset 64", spoilt([](std::string &t) { t[10] = 64; }),
         "refusé : ses rangées commencent à l'octet 64, il faut 62\\.\n$"},
        {"rows far away", spoilt([](std::string &t) { t[13] = 1; }), "à l'octet 16777278,"},
        {"negative height", spoilt([](std::string &t) { t[24] = t[25] = '\xff'; }),
         "refusé : les octets 20-21 et 24-25 [^\n]* ne sont pas nuls\\.\n$"},
        {"height above 16 bits", spoilt([](std::string &t) { t[24] = 1; }), "24-25"},
        {"width above 16 bits", spoilt([](std::string &t) { t[21] = 1; }), "20-21"},
        // The pages' rule, as the printed poster applies it to every page
        // (print/tile_bitmaps.h): a template it would refuse makes no page.
        {"a 108-byte info header", spoilt([](std::string &t) { t[14] = 108; }),
         "refusé : son en-tête d'information a 108 octets, il en faut 40\\.\n$"},
        {"two planes", spoilt([](std::string &t) { t[26] = 2; }), "refusé : il a 2 plans, il en faut 1\\.\n$"},
        {"compressed", spoilt([](std::string &t) { t[30] = 1; }), "refusé : il est compressé \\(méthode 1\\)"},
        {"three colours", spoilt([](std::string &t) { t[46] = 3; }), "refusé : son nombre de couleurs est 3"},
        {"no colour count", spoilt([](std::string &t) { t[46] = 0; }), ""},
        {"two blacks", spoilt([](std::string &t) { t[58] = t[59] = t[60] = 0; }),
         "refusé : les deux couleurs de sa palette sont aussi claires l'une que l'autre"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ChangeDir in(dir.path());
        c.make();
        if (!*c.message) {
            const BmpHeader header = load_template("refhead.bmp");
            EXPECT_EQ(std::string(header.begin(), header.end()), read_file("refhead.bmp").substr(0, 62));
        } else {
            EXPECT_EXIT(load_template("refhead.bmp"), ::testing::ExitedWithCode(255), c.message);
        }
    }
}

// Failures end the run naming the file and the reason (the data file's after
// the fixed text that every caller shows); each is checked in a fresh
// directory holding a complete job, then spoilt by `spoil`.  No bitmap, whole
// or partial, and no temporary file is left.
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
        long file_limit;  // 0: none
        int status;
        const char *message;
    } cases[] = {
        {"no data file", remove_file(kDataName), 16, 0, 2,
         "^Ouverture du fichier de données 'IMAGE\\.\\*\\*\\*' impossible\nFichier 'IMAGE\\.007' : No such "
         "file or directory\n$"},
        {"data file is a directory", make_dir(kDataName), 16, 0, 2,
         "^Ouverture du fichier de données 'IMAGE\\.\\*\\*\\*' impossible\nFichier 'IMAGE\\.007' : c'est un "
         "répertoire, pas un fichier ordinaire\n$"},
        {"data file is a named pipe", [] {
             std::remove(kDataName);
             mkfifo(kDataName, 0644);
         }, 16, 0, 2,
         "^Ouverture[^\n]*\nFichier 'IMAGE\\.007' : c'est un tube nommé, pas un fichier ordinaire\n$"},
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
        write_file(kDataName, rows(c.LY, 0x33));
        c.spoil();
        const std::vector<std::string> before = listing();
        const auto run = [&c] {
            if (c.file_limit) limit_file_size(c.file_limit);
            const Job job(c.LY);
            write_tile_page(job.image, job.tile, shipped_header());
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(c.status), c.message);
        EXPECT_EQ(listing(), before);
    }
}

}  // namespace
