// Interruptions, faults and odd files, driving the built program: every
// run ends with one clear line and its status, the files it leaves agree
// with each other, and the terminal comes back as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/directory.h"
#include "support/fs_faults.h"
#include "support/saved_job.h"
#include "support/test_support.h"

namespace {

constexpr int kRowBytes = 832;

RunOptions poster_run(const PosterDir &w, const std::string &answer) {
    RunOptions o;
    o.dir = w.dir.path();
    o.input = answer;
    o.env = {"FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact"};
    return o;
}

TEST(robustness_test, stop_signals_save_the_job_and_exit_128_plus_signal) {
    const struct {
        std::vector<int> signals;
        int status;
    } cases[] = {
        {{SIGTERM}, 128 + SIGTERM},
        {{SIGHUP}, 128 + SIGHUP},
    };
    for (const auto &c : cases) {
        PosterDir w;
        RunOptions o = poster_run(w, "2\n");
        o.signal_after = "Ligne n°000459";  // the log's first progress line, a tenth in
        o.signals = c.signals;
        o.signal_gap_ms = 50;
        const RunResult r = run_program(frachead_exe(), o);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_FALSE(r.signaled);
        EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);
        const SavedJob job = saved_job(w.dir.path(), "000");
        EXPECT_TRUE(job.agrees()) << job;
        // The run ended with the job it was on: no later tile began.
        EXPECT_FALSE(file_exists(w.file("HEADER.001")));
    }
}

// A signal in each phase of the printed poster, the run held there by the
// test pause: the tiles' encoding, the last page's coding after the last
// tile, each file being written, and between the renames.  A stop (SIGTERM,
// SIGHUP, a second Ctrl-C) ends the run with 128 + the signal and not a word
// more; the first Ctrl-C cuts the poster short, with the closing messages,
// the line that says so, and 130.  Either way no temporary, kept file or
// journal stays, and the earlier poster's files are what they were.
TEST(robustness_test, a_signal_in_each_phase_of_the_printed_poster) {
    const struct {
        const char *phase;
        std::vector<int> signals;
        int status;
        bool cut_short;  // the closing messages and the cut-short line
        const char *threads = "3";
    } cases[] = {
        {"band", {SIGTERM}, 128 + SIGTERM, false},
        {"band", {SIGINT}, 128 + SIGINT, true},
        {"last-band", {SIGTERM}, 128 + SIGTERM, false},
        {"last-band", {SIGINT}, 128 + SIGINT, true},
        {"pdf", {SIGTERM}, 128 + SIGTERM, false},
        {"pdf", {SIGTERM}, 128 + SIGTERM, false, "1"},
        {"pdf", {SIGINT}, 128 + SIGINT, true},
        {"pdf", {SIGINT, SIGINT}, 128 + SIGINT, false},
        {"png", {SIGHUP}, 128 + SIGHUP, false},
        {"png", {SIGINT}, 128 + SIGINT, true},
        {"single-sheet", {SIGTERM}, 128 + SIGTERM, false},
        {"single-sheet", {SIGINT, SIGINT}, 128 + SIGINT, false},
        {"renames", {SIGTERM}, 128 + SIGTERM, false},
        {"renames", {SIGINT}, 128 + SIGINT, true},
    };
    const char *const earlier[] = {"poster.pdf", "poster.png", "poster-grand-format.pdf"};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.phase) + " with " + std::to_string(c.signals.size()) + " signal(s), first " +
                     std::to_string(c.signals[0]) + ", on " + c.threads + " thread(s)");
        PosterDir w;
        for (const char *name : earlier) write_file(w.file(name), std::string("earlier ") + name);
        RunOptions o;
        o.dir = w.dir.path();
        o.args = {"-n", "2", "--single-sheet"};
        o.env = {std::string("FRACHEAD_THREADS=") + c.threads, std::string("FRACHEAD_TEST_PAUSE=") + c.phase};
        o.signal_after = std::string("frachead: pause ") + c.phase;
        o.signals = c.signals;
        o.signal_gap_ms = 50;
        const RunResult r = run_program(frachead_exe(), o);
        ASSERT_NE(r.err.find(o.signal_after), std::string::npos) << "the run never reached the phase\n" << r.err;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_FALSE(r.signaled);
        EXPECT_EQ(r.out.find("Poster prêt"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("C'est fini") != std::string::npos, c.cut_short) << r.out;
        EXPECT_EQ(r.out.find("Calcul interrompu : ses pages ne sont pas le poster") != std::string::npos, c.cut_short)
            << r.out;
        for (const char *name : earlier)
            EXPECT_TRUE(read_file(w.file(name)) == std::string("earlier ") + name) << name << " was replaced";
        for (const std::string &name : directory_files(w.dir.path().c_str()))
            EXPECT_EQ(name.find(".frachead-"), std::string::npos) << name;
    }
}

TEST(robustness_test, interrupt_at_the_question_ends_at_once) {
    TempDir dir;
    RunOptions o;
    o.dir = dir.path();
    const PtyResult r = run_on_pty(frachead_exe(), o, [](PtySession &s) {
        ASSERT_TRUE(s.wait_for(">>>>>>>", 10));
        s.type("\x03");
    });
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_TRUE(r.settings_restored);
}

// A work directory inside `disk`, holding the shipped template.
std::string work_dir_on(const SmallDisk &disk) {
    write_file(disk.file("refhead.bmp"), read_file(assets_dir() + "/refhead.bmp"));
    return disk.path();
}

// Files that cannot be written: one line naming the file and the reason, a
// documented status, never the closing messages; no bitmap, whole or cut
// short, under its name, and no job header claiming what its data file lacks.
// The data file holds the start of the job's true bytes, nothing else.
TEST(robustness_test, write_faults) {
    PosterDir reference;
    {
        RunOptions o;
        o.dir = reference.dir.path();
        o.input = "1\n";
        ASSERT_EQ(run_program(frachead_exe(), o).status, 0);
    }
    const std::string full_data = read_file(reference.file("IMAGE.000"));
    const long data_size = static_cast<long>(full_data.size());

    enum Fault { kDiskKib, kSizeLimit, kImmutableDir };
    const struct {
        const char *what;
        Fault fault;
        long amount;  // KiB of the disk, or bytes of the file size limit
        const char *file, *reason;
        // Without the printed poster, whose PDF, written as the tile comes,
        // would take the little room left as soon as the job's own files.
        bool no_pdf = false;
    } cases[] = {
        // Room for the template, the description and the job, not the page.
        {"full disk under the bitmap", kDiskKib, 3760, "img000.bmp", "No space left on device", true},
        {"full disk under the description", kDiskKib, 4, "defs.txt", "No space left on device"},
        {"file size limit under the data file", kSizeLimit, 1 << 20, "IMAGE.000", "File too large"},
        // The data file (3813888 bytes) fits, its page (3813950) does not.
        {"file size limit under the bitmap", kSizeLimit, 3813900, "img000.bmp", "File too large"},
        // Found before the first tile: the printed poster could not be written.
        {"immutable directory", kImmutableDir, 0, "poster.pdf", "Operation not permitted"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PosterDir plain;
        std::unique_ptr<SmallDisk> disk;
        std::unique_ptr<Immutable> frozen;
        std::string dir = plain.dir.path();
        if (c.fault == kDiskKib) {
            disk.reset(new SmallDisk(c.amount));
            if (!disk->ok()) {
                std::printf("skipped: %s\n", disk->why().c_str());
                continue;
            }
            dir = work_dir_on(*disk);
        } else if (c.fault == kImmutableDir) {
            frozen.reset(new Immutable(dir));
            if (!frozen->ok()) {
                std::printf("skipped: %s\n", frozen->why().c_str());
                continue;
            }
        }
        RunOptions o;
        o.dir = dir;
        o.input = "1\n";
        if (c.no_pdf) o.args = {"--no-pdf"};
        const long limit = c.fault == kSizeLimit ? c.amount : 0;
        o.in_child = [limit] {
            // SIGXFSZ keeps its default action: the program must not die of it.
            if (limit) limit_file_size(limit, SizeSignal::default_action);
        };
        const RunResult r = run_program(frachead_exe(), o);
        frozen.reset();
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);

        const std::vector<std::string> names = directory_files(dir.c_str());
        for (const std::string &name : names) EXPECT_EQ(name.find("img"), std::string::npos) << name << " left";
        const std::string data = read_file(dir + "/IMAGE.000");
        EXPECT_LE(static_cast<long>(data.size()), data_size);
        EXPECT_TRUE(full_data.compare(0, data.size(), data) == 0) << "the data file holds other bytes";
        if (file_exists(dir + "/HEADER.000")) {
            const SavedJob job = saved_job(dir, "000");
            EXPECT_TRUE(job.agrees()) << job;
        }
    }
}

// A template that cannot be read (a directory stands under its name): status
// 255 naming it and the reason, and no page.
TEST(robustness_test, unreadable_template) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("refhead.bmp").c_str(), 0755), 0);
    RunOptions o;
    o.dir = dir.path();
    o.input = "1\n";
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("refhead.bmp"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("c'est un répertoire"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("img000.bmp")));
}

// Odd things where the job files go: the clean-up leaves directories alone,
// and a job file that is one is refused with its status.
TEST(robustness_test, odd_job_files) {
    const struct {
        const char *directory;
        int status;
        const char *message;
    } cases[] = {
        {"HEADER.000", 2, "HEADER.000"},
        {"IMAGE.000", 2, "Ouverture du fichier de données 'IMAGE.***' impossible"},
    };
    for (const auto &c : cases) {
        PosterDir w;
        ASSERT_EQ(mkdir(w.file(c.directory).c_str(), 0755), 0);
        const RunResult r = run_program(frachead_exe(), poster_run(w, "1\n"));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Workers the system refuses (an address-space limit leaves room for a few
// thread stacks of 8 MiB, not for 64): the run goes on with those it has,
// says so in one line, and makes the whole poster, the printed one included.
TEST(robustness_test, threads_that_cannot_be_created) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows: it cannot start";
#endif
    PosterDir w;
    RunOptions o;
    o.dir = w.dir.path();
    o.input = "1\n";
    o.env = {"FRACHEAD_THREADS=64"};
    const long limit = smallest_address_space_kib(frachead_exe()) + 96 * 1024;
    o.in_child = [limit] { limit_address_space(limit); };
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("des 64 threads de calcul ont pu être créés"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(file_size(w.file("img000.bmp")), 3813950);
    EXPECT_TRUE(file_exists(w.file("poster.pdf")));
}

// The printed poster under a limit on the address space that leaves room
// for a few workers, not for all of them at once: it goes on with fewer
// workers, down to none, and writes the same bytes, from tiles as after a
// run.
TEST(robustness_test, printed_poster_under_an_address_space_limit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows: it cannot start";
#endif
    PosterDir w;
    RunOptions o;
    o.dir = w.dir.path();
    o.args = {"-n", "4", "--single-sheet"};
    ASSERT_EQ(run_program(frachead_exe(), o).status, 0);
    const char *const names[] = {"poster.pdf", "poster.png", "poster-grand-format.pdf"};
    std::vector<std::string> whole;
    for (const char *name : names) whole.push_back(read_file(w.file(name)));
    const long smallest = smallest_address_space_kib(frachead_exe());
    const struct {
        std::vector<std::string> args;
        long extra_mib;
    } cases[] = {
        {{"--from-tiles", "-n", "4", "--single-sheet"}, 40}, {{"--from-tiles", "-n", "4", "--single-sheet"}, 60},
        {{"--from-tiles", "-n", "4", "--single-sheet"}, 80}, {{"--from-tiles", "-n", "4", "--single-sheet"}, 100},
        {{"--from-tiles", "-n", "4", "--single-sheet"}, 120}, {{"-n", "4", "--single-sheet"}, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args[0] + " under " + std::to_string(c.extra_mib) + " MiB more than a start takes");
        for (const char *name : names) std::remove(w.file(name).c_str());
        RunOptions limited = o;
        limited.args = c.args;
        const long limit = smallest + c.extra_mib * 1024;
        limited.in_child = [limit] { limit_address_space(limit); };
        const RunResult r = run_program(frachead_exe(), limited);
        EXPECT_EQ(r.status, 0) << r.err;
        for (std::size_t k = 0; k < whole.size(); ++k)
            EXPECT_TRUE(read_file(w.file(names[k])) == whole[k]) << names[k] << " differs";
    }
}

// Garbage, overlong lines and CRLF line ends at the question, on a pipe.
TEST(robustness_test, garbage_answers_then_crlf) {
    PosterDir w;
    std::string input;
    for (int k = 0; k < 3000; ++k) input.push_back(static_cast<char>(k * 131 % 256 == '\n' ? 0 : k * 131 % 256));
    input += "\n" + std::string(500, '7') + "\n\r\n1\r\n";
    const RunResult r = run_program(frachead_exe(), poster_run(w, input));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 1 -0.670220"), std::string::npos);
    EXPECT_EQ(file_size(w.file("img000.bmp")), 3813950);
}

}  // namespace
