// Interruptions, faults and odd files, driving the built program: every
// run ends with one clear line and its status, the files it leaves agree
// with each other, and the terminal comes back as it was.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

constexpr int kRowBytes = 832;
constexpr long kWidth = 6656;

// The job header names the first sample its data file lacks, and counts
// exactly the data file's bytes.
void expect_job_consistent(const PosterDir &w, const std::string &tile) {
    const std::vector<uint8_t> h = read_bytes(w.file("HEADER." + tile));
    ASSERT_EQ(h.size(), 156u) << tile;
    const long data = file_size(w.file("IMAGE." + tile));
    EXPECT_EQ(le32(h, 28) * kWidth + le32(h, 24), data * 8) << tile;
    EXPECT_EQ(static_cast<long>(static_cast<uint32_t>(le32(h, 32))), data) << tile;
}

RunOptions poster_run(const PosterDir &w, const std::string &answer) {
    RunOptions o;
    o.dir = w.dir.path();
    o.input = answer;
    o.env = {"FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact"};
    return o;
}

// As an unprivileged user when the tests run as root, so that permissions hold.
void drop_root() {
    if (geteuid() != 0) return;
    setgroups(0, nullptr);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
}

void make_world_writable(const std::string &path) { chmod(path.c_str(), 0777); }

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
        expect_job_consistent(w, "000");
        // The run ended with the job it was on: no later tile began.
        EXPECT_FALSE(file_exists(w.file("HEADER.001")));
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

// Files that cannot be written: one line naming the file and the reason, a
// documented status, never the closing messages.
TEST(robustness_test, write_faults) {
    const struct {
        const char *what;
        const char *link_to_full;  // a file of the run that is /dev/full
        long size_limit;           // RLIMIT_FSIZE, or 0
        bool read_only_dir;
        int status;
        const char *file, *reason;
    } cases[] = {
        {"full disk under the bitmap", "img000.bmp", 0, false, 3, "img000.bmp", "No space left on device"},
        {"full disk under the description", "defs.txt", 0, false, 3, "defs.txt", "No space left on device"},
        {"file size limit", nullptr, 1 << 20, false, 3, "IMAGE.000", "File too large"},
        {"read-only directory", nullptr, 0, true, 3, "defs.txt", "Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PosterDir w;
        if (c.link_to_full) {
            ASSERT_EQ(symlink("/dev/full", w.file(c.link_to_full).c_str()), 0);
        }
        RunOptions o = poster_run(w, "1\n");
        const long limit = c.size_limit;
        const bool read_only = c.read_only_dir;
        if (read_only) {
            chmod(w.file("refhead.bmp").c_str(), 0644);
            chmod(w.dir.path().c_str(), 0555);
        }
        o.in_child = [limit, read_only] {
            if (limit) {
                // SIGXFSZ keeps its default action: the program must not die of it.
                signal(SIGXFSZ, SIG_DFL);
                struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                setrlimit(RLIMIT_FSIZE, &rl);
            }
            if (read_only) drop_root();
        };
        const RunResult r = run_program(frachead_exe(), o);
        if (read_only) {
            chmod(w.dir.path().c_str(), 0755);
        }
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);
        if (limit) {
            EXPECT_LE(file_size(w.file("IMAGE.000")), limit);
        }
        // No job header or bitmap claims more than its file holds.
        struct stat st;
        EXPECT_NE(lstat(w.file("img000.bmp").c_str(), &st) == 0 && S_ISLNK(st.st_mode), true) << "partial bitmap left";
        if (file_exists(w.file("HEADER.000"))) expect_job_consistent(w, "000");
    }
}

TEST(robustness_test, unreadable_template) {
    PosterDir w;
    chmod(w.file("refhead.bmp").c_str(), 0);
    make_world_writable(w.dir.path());
    RunOptions o = poster_run(w, "1\n");
    o.in_child = drop_root;
    const RunResult r = run_program(frachead_exe(), o);
    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_NE(r.err.find("refhead.bmp"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(w.file("img000.bmp")));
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
