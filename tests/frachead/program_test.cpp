// The built program, end to end: pipes for the answer, a pseudo-terminal
// where the terminal matters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "tile/plan.h"
#include "support/reference_pixels.h"
#include "support/saved_job.h"
#include "support/test_support.h"

namespace {

const char kPlanLine1[] = "1 1 -0.670220 -0.379780 -0.100000 0.100000 6654 4582 0.000044 \n";
const char kClosing[] =
    "A l'impression des .bmp, prévoyez une marge de 7.657 mm en horizontal et 8.000 mm en vertical\n"
    "Ca donnera du 600dpi\n"
    "Imprimez en mode Paysage.\nAvec paint shop pro par example\nC'est fini !\n";
// The line of the printed poster after them.
const char kPrinted[] = "Poster prêt à imprimer : poster.pdf (1 page A4 et un plan), aperçu : poster.png\n";
constexpr long kBitmapSize = 3813950;
constexpr long kDataSize = 3813888;
constexpr int kRowBytes = 832;

RunResult run_poster(const PosterDir &w, const std::string &answer, std::vector<std::string> env = {}) {
    RunOptions o;
    o.dir = w.dir.path();
    o.input = answer;
    o.env = std::move(env);
    return run_program(frachead_exe(), o);
}

// Standard input that ends, or cannot be read (a directory), before an
// answer: status 4 and one line telling which.  A standard input closed at
// start reads as an empty one: no file the run opens takes its place.
TEST(program_test, end_of_input_before_an_answer) {
    const struct {
        const char *what;
        void (*in_child)();  // before exec, in the child
        const char *message;
    } cases[] = {
        {"ends", [] {}, "Aucune taille de poster n'a été donnée : fin de l'entrée.\n"},
        {"a directory",
         [] {
             const int fd = open("/", O_RDONLY | O_DIRECTORY);
             dup2(fd, 0);
         },
         "Aucune taille de poster n'a été donnée : lecture de l'entrée standard impossible : Is a directory.\n"},
        {"closed", [] { close(0); }, "Aucune taille de poster n'a été donnée : fin de l'entrée.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RunOptions o;
        o.dir = dir.path();
        o.input = "0\nabc\n";
        o.in_child = c.in_child;
        const RunResult r = run_program(frachead_exe(), o);
        EXPECT_EQ(r.status, 4);
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);
    }
}

// A whole poster of one page: every file, the saved position, the bitmap's
// header, and rows of the bitmap against pixels computed one by one.
TEST(program_test, size_one_poster) {
    PosterDir w;
    // Files of the user's that merely look like job files stay; an old job goes.
    for (const char *name : {"image.jpg", "Header.txt", "IMAGE.0001"}) write_file(w.file(name), "keep");
    write_file(w.file("header.000"), std::string(156, '\0'));
    const RunResult r = run_poster(w, "1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_NE(r.out.find(kPlanLine1), std::string::npos);
    EXPECT_NE(r.out.find("0 0 / -0.670264 -0.379780 -0.100044 0.100000 / 6656 4584\n"), std::string::npos);
    // The closing messages, then the printed poster's line, end the run.
    EXPECT_EQ(r.out.size() - r.out.rfind(std::string(kClosing) + kPrinted), sizeof kClosing + sizeof kPrinted - 2);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);                    // no terminal, no escapes
    EXPECT_EQ(r.out.find("Probleme nb de lignes"), std::string::npos);
    for (const char *name : {"image.jpg", "Header.txt", "IMAGE.0001"}) EXPECT_EQ(read_file(w.file(name)), "keep");
    EXPECT_FALSE(file_exists(w.file("header.000")));

    EXPECT_EQ(read_file(w.file("defs.txt")),
              "000\n6656 4584 0 4583 29.700000 21.000000\n"
              "Z3-1=0..Image 000.. dr:-0.6703 fr:-0.3798 di:-0.1000 fi:0.1000");
    EXPECT_EQ(file_size(w.file("IMAGE.000")), kDataSize);
    const SavedJob job = saved_job(w.dir.path(), "000");
    EXPECT_EQ(job.nextx, 0);
    EXPECT_EQ(job.nexty, 4584);
    EXPECT_EQ(job.size, kDataSize);

    const std::vector<uint8_t> bmp = read_bytes(w.file("img000.bmp"));
    ASSERT_EQ(static_cast<long>(bmp.size()), kBitmapSize);
    const std::vector<uint8_t> tmpl = read_bytes(assets_dir() + "/refhead.bmp");
    EXPECT_TRUE(std::equal(tmpl.begin(), tmpl.end(), bmp.begin()));  // the shipped template fits already
    EXPECT_EQ(bmp[18], 0x00);
    EXPECT_EQ(bmp[19], 0x1A);
    EXPECT_EQ(bmp[22], 0xE8);
    EXPECT_EQ(bmp[23], 0x11);

    const TileWindow t = tile_window(make_plan(1), 0, 0);
    auto bitmap_row = [&](int row) {
        return std::vector<uint8_t>(bmp.begin() + 62 + row * kRowBytes, bmp.begin() + 62 + (row + 1) * kRowBytes);
    };
    // The first row is unfiltered with its border bytes cleared.
    std::vector<uint8_t> first = pack_bits(reference_line_bits(t, 0));
    for (int k : {0, 1, 2, kRowBytes - 3, kRowBytes - 2, kRowBytes - 1}) first[k] = 0;
    EXPECT_EQ(bitmap_row(0), first);
    for (int row : {1, 2291, 4582}) {
        const auto outline = reference_outline(reference_line_bits(t, row - 1), reference_line_bits(t, row),
                                               reference_line_bits(t, row + 1));
        EXPECT_EQ(bitmap_row(row), pack_bits(outline)) << "row " << row;
    }
}

// A 2 x 2 poster with workers, which compute each next tile while a tile is
// closed: every page holds its own tile's pixels, checked on a few rows
// against pixels computed one by one.
TEST(program_test, two_by_two_poster_pages_hold_their_own_tiles) {
    PosterDir w;
    const RunResult r = run_poster(w, "2\n", {"FRACHEAD_THREADS=4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Plan plan = make_plan(2);
    for (uint16_t i = 0; i < 2; ++i) {
        for (uint16_t j = 0; j < 2; ++j) {
            const TileWindow t = tile_window(plan, i, j);
            char name[16];
            std::snprintf(name, sizeof name, "img%03d.bmp", t.number);
            SCOPED_TRACE(name);
            const std::vector<uint8_t> bmp = read_bytes(w.file(name));
            ASSERT_EQ(static_cast<long>(bmp.size()), kBitmapSize);
            // Rows near the top, the middle and the bottom, each tile its own.
            for (int row : {1 + t.number, 2291 - t.number, 4582 - t.number}) {
                const auto outline = reference_outline(reference_line_bits(t, row - 1), reference_line_bits(t, row),
                                                       reference_line_bits(t, row + 1));
                const std::vector<uint8_t> got(bmp.begin() + 62 + row * kRowBytes,
                                               bmp.begin() + 62 + (row + 1) * kRowBytes);
                EXPECT_EQ(got, pack_bits(outline)) << "row " << row;
            }
        }
    }
}

// Every thread count and both kernels write the same files, byte for byte.
TEST(program_test, same_files_for_every_thread_count_and_kernel) {
    PosterDir reference;
    ASSERT_EQ(run_poster(reference, "1\n", {"FRACHEAD_THREADS=1", "FRACHEAD_KERNEL=exact"}).status, 0);
    const std::vector<std::vector<std::string>> settings = {{}, {"FRACHEAD_THREADS=3"}, {"FRACHEAD_KERNEL=exact"}};
    for (const auto &env : settings) {
        PosterDir w;
        const RunResult r = run_poster(w, "1\n", env);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char *name : {"IMAGE.000", "HEADER.000", "img000.bmp", "defs.txt"})
            EXPECT_TRUE(read_file(w.file(name)) == read_file(reference.file(name)))
                << name << " differs with " << (env.empty() ? "defaults" : env[0]);
    }
}

TEST(program_test, unusable_settings_are_reported_and_ignored) {
    PosterDir w;
    const RunResult r = run_poster(w, "abc\n", {"FRACHEAD_THREADS=lots", "FRACHEAD_KERNEL=magic"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("FRACHEAD_THREADS=lots"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FRACHEAD_KERNEL=magic"), std::string::npos) << r.err;
}

TEST(program_test, missing_template_is_named) {
    if (file_exists(FRACHEAD_BUILT_FOR_TEMPLATE))
        GTEST_SKIP() << "a template is installed at " << FRACHEAD_BUILT_FOR_TEMPLATE << ": the run would take it";
    TempDir dir;
    RunOptions o;
    o.dir = dir.path();
    o.input = "1\n";
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("refhead.bmp"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("img000.bmp")));
}

// On a terminal: the screen is cleared, the progress line rewritten in place,
// and the terminal's settings come back as they were.
TEST(program_test, terminal_run_restores_settings) {
    PosterDir w;
    RunOptions o;
    o.dir = w.dir.path();
    o.env = {"TERM=xterm"};
    const PtyResult r = run_on_pty(frachead_exe(), o, [](PtySession &s) {
        ASSERT_TRUE(s.wait_for(">>>>>>>", 10));
        s.type("1\n");
    });
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_NE(r.out.find("\x1b[H\x1b[2J"), std::string::npos);
    EXPECT_NE(r.out.find("\x1b[4GLigne n°"), std::string::npos);
    EXPECT_NE(r.out.find("C'est fini !"), std::string::npos);
    EXPECT_TRUE(r.settings_restored);
}

// A key during the first tile of a 2 x 2 poster, or the first Ctrl-C: that
// tile stops with its files in agreement, every later tile computes one
// sample and writes a one-row bitmap, and the run ends with its closing
// messages and the terminal restored; a key is no failure (0), Ctrl-C an
// interruption (130).
TEST(program_test, key_press_cuts_the_poster_short) {
    for (const std::string key : {"x", "\x03"}) {
        SCOPED_TRACE(key == "x" ? "a key" : "Ctrl-C");
        PosterDir w;
        RunOptions o;
        o.dir = w.dir.path();
        o.env = {"FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact", "TERM=xterm"};
        const PtyResult r = run_on_pty(frachead_exe(), o, [&key](PtySession &s) {
            ASSERT_TRUE(s.wait_for(">>>>>>>", 10));
            s.type("2\n");
            ASSERT_TRUE(s.wait_for("Ligne n°0001", 60));
            s.type(key);
        });
        ASSERT_EQ(r.status, key == "x" ? 0 : 130) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0);
        EXPECT_TRUE(r.settings_restored);
        EXPECT_NE(r.out.find("C'est fini !"), std::string::npos);
        // Its tiles are not the poster: no printed poster, and one line that says so.
        EXPECT_NE(r.out.find("C'est fini !\r\nCalcul interrompu : ses pages ne sont pas le poster"), std::string::npos);
        EXPECT_FALSE(file_exists(w.file("poster.pdf")));
        EXPECT_FALSE(file_exists(w.file("poster.png")));
        // Nor anything of the files begun while the tiles were computed.
        for (const std::string &name : directory_files(w.dir.path().c_str()))
            EXPECT_EQ(name.find(".frachead-"), std::string::npos) << name;

        size_t messages = 0;
        for (size_t at = 0; (at = r.out.find("Probleme nb de lignes", at)) != std::string::npos; ++at) ++messages;
        EXPECT_EQ(messages, 4u);

        const SavedJob first = saved_job(w.dir.path(), "000");
        EXPECT_GE(first.nexty, 100);
        EXPECT_LT(first.nexty, 4584);
        EXPECT_EQ(static_cast<long>(first.nexty) * 6656 + first.nextx, file_size(w.file("IMAGE.000")) * 8);
        EXPECT_EQ(static_cast<long>(first.size), file_size(w.file("IMAGE.000")));
        const long rows = (file_size(w.file("IMAGE.000")) + kRowBytes - 1) / kRowBytes;
        EXPECT_EQ(file_size(w.file("img000.bmp")), 62 + (rows > 0 ? rows : 1) * kRowBytes);
        for (const char *tile : {"001", "002", "003"}) {
            // One sample, which fills no byte: the saved position is the start.
            const SavedJob job = saved_job(w.dir.path(), tile);
            EXPECT_EQ(job.nextx, 0) << tile;
            EXPECT_EQ(job.nexty, 0) << tile;
            EXPECT_EQ(file_size(w.file(std::string("IMAGE.") + tile)), 0) << tile;
            EXPECT_EQ(file_size(w.file(std::string("img") + tile + ".bmp")), 62 + kRowBytes) << tile;
        }
    }
}

}  // namespace
