// The files a run reads and writes, driving the built program: links and
// named pipes planted under the program's names, two runs in one directory,
// a clean-up that cannot remove a file, templates that cannot serve, memory
// that cannot be had, pages of another poster and a page cut short.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frachead/tile_page.h"
#include "geometry/tile_files.h"
#include "inclus/gestfich.h"
#include "platform/allocation_seam.h"
#include "platform/directory.h"
#include "support/fs_faults.h"
#include "support/saved_job.h"
#include "support/test_support.h"
#include "tile/tile_bitmap.h"
#include "tile/tile_job.h"
#include "tile/tile_walk.h"

namespace {

constexpr long kBitmapSize = 3813950;
constexpr long kRowBytes = 832;
constexpr long kWidth = 6656;

// The files a 1 x 1 poster writes.
const char *const kWritten[] = {"defs.txt", "IMAGE.000", "HEADER.000", "img000.bmp"};

RunOptions run_in(const std::string &dir, const std::string &answer, std::vector<std::string> env = {}) {
    RunOptions o;
    o.dir = dir;
    o.input = answer;
    o.env = std::move(env);
    o.timeout_seconds = 60;
    return o;
}

// The files of a lone 1 x 1 run, made once.
const std::map<std::string, std::string> &lone_run() {
    static const std::map<std::string, std::string> files = [] {
        PosterDir w;
        EXPECT_EQ(run_program(frachead_exe(), run_in(w.dir.path(), "1\n")).status, 0);
        std::map<std::string, std::string> f;
        for (const char *name : kWritten) f[name] = read_file(w.file(name));
        return f;
    }();
    return files;
}

// The file under `path` is a regular file of one name: nothing was written
// through a link standing there.
void expect_own_file(const std::string &path) {
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_nlink, 1u) << path;
}

size_t lines_of(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

using Plant = std::function<void(const std::string &target, const std::string &name)>;
const Plant kSymlink = [](const std::string &target, const std::string &name) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0) << name;
};
const Plant kHardLink = [](const std::string &target, const std::string &name) {
    ASSERT_EQ(link(target.c_str(), name.c_str()), 0) << name;
};

// A symlink or a hard link under every name the program writes, pointing to
// a file outside: the run replaces each with a file of its own, the files
// are those of a lone run, and the files outside stay byte for byte.
TEST(files_test, links_planted_before_the_run_are_never_written_through) {
    const struct {
        const char *what;
        Plant plant;
    } cases[] = {{"symbolic links", kSymlink}, {"hard links", kHardLink}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PosterDir w;
        TempDir outside;
        for (const char *name : kWritten) {
            write_file(outside.file(name), std::string("outside ") + name);
            c.plant(outside.file(name), w.file(name));
        }
        const RunResult r = run_program(frachead_exe(), run_in(w.dir.path(), "1\n"));
        ASSERT_EQ(r.status, 0) << r.err;
        for (const char *name : kWritten) {
            EXPECT_EQ(read_file(outside.file(name)), std::string("outside ") + name);
            expect_own_file(w.file(name));
            EXPECT_TRUE(read_file(w.file(name)) == lone_run().at(name)) << name << " differs from a lone run's";
        }
    }
}

// Links planted while the first tile of a 2 x 2 poster is computed, under
// the names of its header and page (written once it is closed), of later
// tiles' data files and page, and of the description: the same.  A key then
// cuts the poster short, so that each file is written soon after, whatever
// the machine's speed (the exact kernel on two threads keeps the first tile
// going until then).
TEST(files_test, links_planted_during_the_run_are_never_written_through) {
    PosterDir w;
    TempDir outside;
    const struct {
        const char *name;
        Plant plant;
    } planted[] = {
        {"HEADER.000", kSymlink}, {"img000.bmp", kHardLink}, {"IMAGE.001", kSymlink},
        {"IMAGE.002", kHardLink}, {"img003.bmp", kSymlink},  {"defs.txt", kHardLink}};
    RunOptions o;
    o.dir = w.dir.path();
    o.env = {"TERM=xterm", "FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact"};
    const PtyResult r = run_on_pty(frachead_exe(), o, [&](PtySession &s) {
        ASSERT_TRUE(s.wait_for(">>>>>>>", 10));
        s.type("2\n");
        ASSERT_TRUE(s.wait_for("Ligne n°0001", 60));
        for (const auto &p : planted) {
            write_file(outside.file(p.name), std::string("outside ") + p.name);
            std::remove(w.file(p.name).c_str());
            p.plant(outside.file(p.name), w.file(p.name));
        }
        s.type("x");
    });
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_NE(r.out.find("C'est fini !"), std::string::npos);
    for (const auto &p : planted) {
        EXPECT_EQ(read_file(outside.file(p.name)), std::string("outside ") + p.name);
        expect_own_file(w.file(p.name));
    }
    {
        const SavedJob job = saved_job(w.dir.path(), "000");
        EXPECT_TRUE(job.agrees()) << job;
    }
    EXPECT_EQ(file_size(w.file("img003.bmp")), 62 + kRowBytes);  // one sample: one row
}

// Two runs started together in one directory: one refuses at once with one
// line and status 6, and the other writes the files of a lone run.
TEST(files_test, one_run_per_directory) {
    const std::map<std::string, std::string> &lone = lone_run();
    PosterDir w;
    // Two threads make the run last long enough (a second or so) that the
    // other one starts while it works, however busy the machine.
    const RunOptions o = run_in(w.dir.path(), "1\n", {"FRACHEAD_THREADS=2"});
    RunResult results[2];
    {
        std::thread first([&] { results[0] = run_program(frachead_exe(), o); });
        std::thread second([&] { results[1] = run_program(frachead_exe(), o); });
        first.join();
        second.join();
    }
    const int refused = results[0].status == 6 ? 0 : 1;
    const RunResult &no = results[refused], &yes = results[1 - refused];
    EXPECT_EQ(no.status, 6) << no.err;
    EXPECT_EQ(no.err, "Un autre frachead travaille déjà dans ce répertoire.\n");
    EXPECT_EQ(no.out, "");  // refused before the question
    EXPECT_EQ(yes.status, 0) << yes.err;
    EXPECT_EQ(yes.err, "");
    for (const char *name : kWritten) EXPECT_TRUE(read_file(w.file(name)) == lone.at(name)) << name;
}

// An old job file that cannot be removed (immutable, which binds root too)
// stops the run before any tile, naming it and the reason: the finished job
// it belongs to is never taken up again ("Image déja terminée").
TEST(files_test, clean_up_that_cannot_remove_a_job_file) {
    const std::map<std::string, std::string> &lone = lone_run();
    PosterDir w;
    write_file(w.file("HEADER.000"), lone.at("HEADER.000"));
    write_file(w.file("IMAGE.000"), lone.at("IMAGE.000"));
    Immutable frozen(w.file("HEADER.000"));
    if (!frozen.ok()) GTEST_SKIP() << frozen.why() << ": no file here can be made impossible to remove";
    const RunResult r = run_program(frachead_exe(), run_in(w.dir.path(), "1\n"));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, "Suppression de l'ancien fichier de travail 'HEADER.000' impossible : Operation not permitted\n");
    EXPECT_EQ(r.out.find("Gestionnaire d'images"), std::string::npos);
    EXPECT_FALSE(file_exists(w.file("defs.txt")));
    EXPECT_FALSE(file_exists(w.file("img000.bmp")));
}

// Named pipes under the program's names: the template is refused at once
// (reading it would wait for a writer forever); the names it writes are
// replaced, and the old job files removed, without ever opening them.  The
// run gives up after 10 s, which fails the test.
TEST(files_test, named_pipes_never_block_the_run) {
    const struct {
        const char *name;
        int status;
        const char *err;
    } cases[] = {
        {"refhead.bmp", 255, "Ouverture du modèle 'refhead.bmp' impossible : c'est un tube nommé, pas un fichier ordinaire\n"},
        {"defs.txt", 0, ""},
        {"img000.bmp", 0, ""},
        {"IMAGE.000", 0, ""},
        {"HEADER.000", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PosterDir w;
        std::remove(w.file(c.name).c_str());
        ASSERT_EQ(mkfifo(w.file(c.name).c_str(), 0644), 0);
        RunOptions o = run_in(w.dir.path(), "1\n");
        o.timeout_seconds = 10;
        const RunResult r = run_program(frachead_exe(), o);
        EXPECT_FALSE(r.signaled) << "the run did not end by itself";
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.status == 0) expect_own_file(w.file(c.name));
    }
}

// Templates that cannot serve the pages end the run with 255 and the reason
// before the first tile: no description written, no old job removed.
TEST(files_test, template_checked_before_the_first_tile) {
    const struct {
        const char *what;
        std::function<void(const std::string &path)> make;
        const char *err;
    } cases[] = {
        {"a device of zeros", [](const std::string &p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); },
         "Ouverture du modèle 'refhead.bmp' impossible : c'est un périphérique, pas un fichier ordinaire\n"},
        {"8 bits per pixel",
         [](const std::string &p) {
             std::string t = read_file(assets_dir() + "/refhead.bmp");
             t[28] = 8;
             write_file(p, t);
         },
         "Modèle 'refhead.bmp' refusé : ses pixels ont 8 bits, il en faut 1.\n"},
        {"upside down",
         [](const std::string &p) {
             std::string t = read_file(assets_dir() + "/refhead.bmp");
             t[24] = t[25] = '\xff';
             write_file(p, t);
         },
         "Modèle 'refhead.bmp' refusé : les octets 20-21 et 24-25 (moitiés hautes de la largeur et de la hauteur) "
         "ne sont pas nuls.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir.file("refhead.bmp"));
        write_file(dir.file("IMAGE.005"), "old job");
        const RunResult r = run_program(frachead_exe(), run_in(dir.path(), "1\n"));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find("1 1 -0.670220"), std::string::npos);  // after the plan line
        EXPECT_EQ(r.out.find("Gestionnaire d'images"), std::string::npos);
        EXPECT_FALSE(file_exists(dir.file("defs.txt")));
        EXPECT_EQ(read_file(dir.file("IMAGE.005")), "old job");
    }
}

// Each allocation a run needs, refused through the seam: status 1 and one
// line naming it; the job that was open is saved, its files in agreement,
// and no page appears.
TEST(files_test, required_allocations_that_fail) {
    const TileWindow tile = tile_window(make_plan(1), 0, 0);
    const auto open_job = [tile](Image &image) {
        write_job_description(make_plan(1), tile);
        prepare(image);
        initialisation(image);
    };
    const struct {
        const char *what;
        std::function<void()> run;
        const char *message;
        bool job_saved;
    } cases[] = {
        {kJobBufferWhat,
         [&] {
             write_job_description(make_plan(1), tile);
             refuse_allocation(kJobBufferWhat);
             Image image;
             prepare(image);
         },
         "^Mémoire insuffisante pour le tampon du travail \\(27100 octets\\)\\.\n$", false},
        {kWalkPlanWhat,
         [&] {
             Image image;
             open_job(image);
             refuse_allocation(kWalkPlanWhat);
             WalkOptions options;
             options.threads = 3;
             options.stop = [] { return false; };
             TileWalker walker(options);
             walker.walk(image, tile);
         },
         "^Mémoire insuffisante pour les lignes à calculer de la page 000\\.\n$", true},
        {kBitmapRowsWhat,
         [&] {
             Image image;
             open_job(image);
             finish(image);
             refuse_allocation(kBitmapRowsWhat);
             write_tile_page(image, tile, load_template("refhead.bmp"));
         },
         "^Mémoire insuffisante pour les rangées de la page 'img000\\.bmp'\\.\n$", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PosterDir w;
        ChangeDir in(w.dir.path());
        ConsoleCapture console;
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message);
        EXPECT_FALSE(file_exists("img000.bmp"));
        if (c.job_saved) {
            {
        const SavedJob job = saved_job(".", "000");
        EXPECT_TRUE(job.agrees()) << job;
    }
        } else {
            EXPECT_FALSE(file_exists("IMAGE.000"));
            EXPECT_FALSE(file_exists("HEADER.000"));
        }
    }
}

// The whole program under an address-space limit too small for a page's
// lines: one line naming what could not be had, status 1, the job's files in
// agreement, never an abort.
TEST(files_test, address_space_limit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows: it cannot start";
#endif
    PosterDir w;
    RunOptions o = run_in(w.dir.path(), "1\n", {"FRACHEAD_THREADS=1"});
    // Room to start, and for little more: not for a page's lines.
    const long limit = smallest_address_space_kib(frachead_exe()) + 4096;
    o.in_child = [limit] { limit_address_space(limit); };
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(r.err.rfind("Mémoire insuffisante pour ", 0), 0u) << r.err;
    EXPECT_EQ(lines_of(r.err), 1u) << r.err;
    EXPECT_FALSE(file_exists(w.file("img000.bmp")));
    if (file_exists(w.file("HEADER.000")) || file_exists(w.file("IMAGE.000"))) {
        const SavedJob job = saved_job(w.dir.path(), "000");
        EXPECT_TRUE(job.agrees()) << job;
    }
}

// The pages of a 2 x 2 poster where a 1 x 1 one runs: one line before the
// first tile names those beyond this poster's, and they stay as they are.
TEST(files_test, pages_of_another_poster_are_named_and_left) {
    PosterDir w;
    for (int k = 0; k < 4; ++k) write_file(w.file(tile_file_name(k)), "page " + std::to_string(k) + " of 2 x 2");
    const RunResult r = run_program(frachead_exe(), run_in(w.dir.path(), "1\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    const char line[] = "\nimg001.bmp à img003.bmp : pages d'un autre poster, laissées telles quelles\n";
    const size_t at = r.out.find(line);
    ASSERT_NE(at, std::string::npos) << r.out.substr(0, 500);
    EXPECT_LT(at, r.out.find("0 0 / "));  // before the first tile
    EXPECT_EQ(r.out.find(line, at + 1), std::string::npos);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(read_file(w.file(tile_file_name(k))), "page " + std::to_string(k) + " of 2 x 2");
    EXPECT_EQ(file_size(w.file("img000.bmp")), kBitmapSize);
}

// A key in the middle of a page: the page holds the rows computed and says
// so in its header (height and both sizes), so that a reader loads it whole.
// Its rows are those of the whole page but for the last two: the last has no
// row below it, and the one before has it cut short (the walk may stop in
// mid-line).
TEST(files_test, page_cut_short_states_its_rows) {
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "no Pillow for /usr/bin/python3 (Debian: python3-pil): no independent reader of the page";
    const std::string &page = lone_run().at("img000.bmp");
    const std::vector<uint8_t> whole(page.begin(), page.end());
    PosterDir w;
    RunOptions o;
    o.dir = w.dir.path();
    o.env = {"TERM=xterm", "FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact"};
    const PtyResult r = run_on_pty(frachead_exe(), o, [](PtySession &s) {
        ASSERT_TRUE(s.wait_for(">>>>>>>", 10));
        s.type("1\n");
        ASSERT_TRUE(s.wait_for("Ligne n°0001", 60));
        s.type("x");
    });
    ASSERT_EQ(r.status, 0);
    const std::vector<uint8_t> bmp = read_bytes(w.file("img000.bmp"));
    const long size = static_cast<long>(bmp.size());
    ASSERT_GT(size, 62 + 2 * kRowBytes);
    ASSERT_EQ((size - 62) % kRowBytes, 0);
    const long rows = (size - 62) / kRowBytes;
    ASSERT_LT(rows, 4584);
    EXPECT_EQ(le32(bmp, 22), rows);
    EXPECT_EQ(le32(bmp, 2), size);
    EXPECT_EQ(le32(bmp, 34), size - 62);
    EXPECT_EQ(le32(bmp, 18), kWidth);
    EXPECT_TRUE(std::equal(bmp.begin() + 26, bmp.begin() + 34, whole.begin() + 26));
    const auto differ = std::mismatch(bmp.begin() + 38, bmp.begin() + 62 + (rows - 2) * kRowBytes, whole.begin() + 38);
    EXPECT_EQ(differ.first - bmp.begin(), 62 + (rows - 2) * kRowBytes) << "first byte that differs from the whole page";
    const std::string check = "/usr/bin/python3 -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                              "im.load(); sys.exit(0 if im.size == (6656, " +
                              std::to_string(rows) + ") else 1)' " + w.file("img000.bmp");
    EXPECT_EQ(std::system(check.c_str()), 0) << "Pillow cannot load the page, or sees another size";
}

std::vector<std::string> sorted_listing(const std::string &dir) {
    std::vector<std::string> names = directory_files(dir.c_str());
    std::sort(names.begin(), names.end());
    return names;
}

size_t occurrences(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The printed poster's files that cannot be written are found before the
// first tile, from tiles before anything is written: status 3 and the line
// of a failed write naming the file; no tile is begun and the old job files
// stay.  Without a printed poster (--no-pdf) nothing of it is asked.
TEST(files_test, printed_poster_that_cannot_be_written_is_refused_before_any_tile) {
    const auto directory = [](const std::string &path) { return mkdir(path.c_str(), 0755) == 0; };
    const struct {
        std::vector<std::string> args;
        const char *name;
        bool immutable;  // an old file made immutable, instead of a directory
        int status;
    } cases[] = {
        {{"-n", "1"}, "poster.pdf", false, 3},
        {{"-n", "1", "--single-sheet"}, "poster-grand-format.pdf", false, 3},
        {{"-n", "1"}, "poster.png", true, 3},
        {{"--from-tiles", "-n", "1"}, "poster.png", false, 3},
        {{"--from-tiles", "-n", "1"}, "poster.pdf", true, 3},
        {{"-n", "1", "--no-pdf"}, "poster.pdf", false, 0},
    };
    for (const auto &c : cases) {
        std::string shown;
        for (const std::string &a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + c.name + (c.immutable ? " immutable" : " a directory"));
        PosterDir w;
        const bool from_tiles = c.args.front() == "--from-tiles";
        if (from_tiles) write_file(w.file("img000.bmp"), lone_run().at("img000.bmp"));
        write_file(w.file("HEADER.000"), lone_run().at("HEADER.000"));
        std::unique_ptr<Immutable> frozen;
        if (c.immutable) {
            write_file(w.file(c.name), "old");
            frozen.reset(new Immutable(w.file(c.name)));
            if (!frozen->ok()) {
                std::printf("skipped: %s\n", frozen->why().c_str());
                continue;
            }
        } else {
            ASSERT_TRUE(directory(w.file(c.name)));
        }
        const std::vector<std::string> before = sorted_listing(w.dir.path());
        RunOptions o = run_in(w.dir.path(), "");
        o.args = c.args;
        const RunResult r = run_program(frachead_exe(), o);
        frozen.reset();
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status == 0) continue;
        EXPECT_EQ(r.err, std::string("Écriture du fichier '") + c.name + "' impossible : " +
                             (c.immutable ? "Operation not permitted" : "Is a directory") + "\n");
        EXPECT_EQ(r.out.find(from_tiles ? "Poster" : "0 0 / "), std::string::npos) << r.out;
        EXPECT_EQ(sorted_listing(w.dir.path()), before);
        EXPECT_TRUE(read_file(w.file("HEADER.000")) == lone_run().at("HEADER.000"));
    }
}

// The temporaries of a killed run, planted as it leaves them (with content:
// a killed 10 x 10 leaves some 32 MB), are removed before the first tile and
// named in one line, in both modes; a user's look-alike stays.
TEST(files_test, temporaries_of_a_killed_run_are_removed_and_named) {
    const char *left[] = {".HEADER.000.frachead-tmp-a1b2c3", ".poster-grand-format.pdf.frachead-tmp-x9y8z7",
                          ".poster.pdf.frachead-tmp-q1w2e3", ".poster.png.frachead-tmp-000aaa"};
    const std::string line = "Fichiers temporaires d'un calcul interrompu supprimés : .HEADER.000.frachead-tmp-a1b2c3, "
                             ".poster-grand-format.pdf.frachead-tmp-x9y8z7, .poster.pdf.frachead-tmp-q1w2e3, "
                             ".poster.png.frachead-tmp-000aaa\n";
    for (const bool from_tiles : {false, true}) {
        SCOPED_TRACE(from_tiles ? "--from-tiles" : "a run");
        PosterDir w;
        if (from_tiles) write_file(w.file("img000.bmp"), lone_run().at("img000.bmp"));
        for (const char *name : left) write_file(w.file(name), std::string(1 << 20, 'x'));
        write_file(w.file(".poster.pdf.backup"), "mine");
        RunOptions o = run_in(w.dir.path(), "");
        o.args = from_tiles ? std::vector<std::string>{"--from-tiles", "-n", "1"} : std::vector<std::string>{"-n", "1"};
        const RunResult r = run_program(frachead_exe(), o);
        ASSERT_EQ(r.status, 0) << r.err;
        const size_t at = r.out.find(line);
        ASSERT_NE(at, std::string::npos) << r.out.substr(0, 800);
        EXPECT_LT(at, r.out.find(from_tiles ? "Poster prêt" : "0 0 / "));
        for (const char *name : left) EXPECT_FALSE(file_exists(w.file(name))) << name;
        EXPECT_EQ(read_file(w.file(".poster.pdf.backup")), "mine");
        for (const std::string &name : directory_files(w.dir.path().c_str()))
            EXPECT_EQ(name.find("frachead-tmp"), std::string::npos) << name << " left";
    }
}

// The printed poster's files that a run leaves in place and did not make
// are named after the last line, one line each, so that none is taken for
// this poster's: a run without a printed poster, one without the single
// sheet, and the same from tiles.
TEST(files_test, old_printed_posters_are_named_not_trusted) {
    const std::string grand = "poster-grand-format.pdf : fichier d'un poster précédent, laissé tel quel\n";
    const std::string pdf = "poster.pdf : fichier d'un poster précédent, laissé tel quel\n";
    const std::string png = "poster.png : fichier d'un poster précédent, laissé tel quel\n";
    const struct {
        std::vector<std::string> args;
        std::string last;  // what ends the output
    } cases[] = {
        {{"-n", "1", "--no-pdf"}, "C'est fini !\n" + grand + pdf + png},
        {{"-n", "1"}, "aperçu : poster.png\n" + grand},
        {{"-n", "1", "--single-sheet"}, "grand format : poster-grand-format.pdf\n"},
        {{"--from-tiles", "-n", "1"}, "aperçu : poster.png\n" + grand},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.back());
        PosterDir w;
        write_file(w.file("img000.bmp"), lone_run().at("img000.bmp"));
        for (const char *name : {"poster.pdf", "poster.png", "poster-grand-format.pdf"})
            write_file(w.file(name), "an earlier poster");
        RunOptions o = run_in(w.dir.path(), "");
        o.args = c.args;
        const RunResult r = run_program(frachead_exe(), o);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_GE(r.out.size(), c.last.size());
        EXPECT_EQ(r.out.substr(r.out.size() - c.last.size()), c.last);
        EXPECT_EQ(occurrences(r.out, "laissé tel quel"), occurrences(c.last, "laissé tel quel")) << r.out;
    }
}

}  // namespace
