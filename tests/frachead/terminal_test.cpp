// The built program and its terminal, its signals, its standard streams:
// type-ahead, job control, signals that end a run, standard output that
// fails or blocks, answer lines from pipes, the log, and terminals that take
// no control sequences or are narrow.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/saved_job.h"
#include "support/test_support.h"

namespace {

constexpr long kBitmapSize = 3813950;

const std::vector<std::string> kSlowRun = {"FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact", "TERM=xterm"};

long job_data_bytes(const PosterDir &w) {
    long total = 0;
    for (const char *tile : {"000", "001", "002", "003"}) total += std::max(0L, file_size(w.file(std::string("IMAGE.") + tile)));
    return total;
}

std::string tail(const std::string &text) { return text.substr(text.size() > 2000 ? text.size() - 2000 : 0); }

RunOptions in_dir(const PosterDir &w, std::vector<std::string> env) {
    RunOptions o;
    o.dir = w.dir.path();
    o.env = std::move(env);
    return o;
}

// Starts a poster of `size` on the terminal and waits until a tile is under
// way.
void start_poster(PtyJob &job, const char *size) {
    ASSERT_TRUE(job.wait_for(">>>>>>>", 10)) << job.output();
    job.type(std::string(size) + "\n");
    ASSERT_TRUE(job.wait_for("Ligne n°0001", 120)) << tail(job.output());
}

// What was typed with the answer (a second Enter, the LF of a pasted CR LF,
// a word) is no key press: the poster is whole.
TEST(terminal_test, type_ahead_is_discarded) {
    for (const char *typed : {"1\n\n", "1\r\n", "1\nxyz"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(typed)));
        PosterDir w;
        PtyJob job(frachead_exe(), in_dir(w, {"TERM=xterm"}));
        ASSERT_TRUE(job.wait_for(">>>>>>>", 10)) << job.output();
        job.type(typed);
        ASSERT_TRUE(job.wait_ended(120));
        EXPECT_EQ(job.status(), 0) << tail(job.output());
        EXPECT_EQ(job.output().find("Probleme nb de lignes"), std::string::npos);
        EXPECT_EQ(file_size(w.file("img000.bmp")), kBitmapSize);
        EXPECT_TRUE(job.settings_restored());
    }
}

// Ctrl-Z stops the run with the terminal given back; in the background it
// goes on computing, touches the terminal no more, and what is typed at the
// shell neither stops it nor is taken from the shell; it ends by itself.
TEST(terminal_test, a_job_in_the_background_runs_to_its_end) {
    PosterDir w;
    PtyJob job(frachead_exe(), in_dir(w, kSlowRun));
    start_poster(job, "2");
    job.type("\x1a");
    ASSERT_TRUE(job.wait_stopped(10)) << tail(job.output());
    EXPECT_TRUE(job.settings_restored());
    const long at_stop = job_data_bytes(w);
    job.pump(300);
    EXPECT_EQ(job_data_bytes(w), at_stop);  // stopped means stopped

    job.background();
    for (int k = 0; k < 600 && job_data_bytes(w) <= at_stop && !job.ended(); ++k) job.pump(50);
    EXPECT_GT(job_data_bytes(w), at_stop) << "no progress in the background";
    EXPECT_FALSE(job.ended()) << job.status();
    EXPECT_TRUE(job.settings_restored());  // key mode is not set from the background
    job.type("x\n");

    ASSERT_TRUE(job.wait_ended(300));
    EXPECT_EQ(job.status(), 0) << tail(job.output());
    EXPECT_FALSE(job.signaled());
    EXPECT_EQ(job.output().find("Probleme nb de lignes"), std::string::npos);
    for (const char *page : {"img000.bmp", "img001.bmp", "img002.bmp", "img003.bmp"})
        EXPECT_EQ(file_size(w.file(page)), kBitmapSize) << page;
    EXPECT_TRUE(job.settings_restored());
    EXPECT_EQ(job.shell_reads(), "x\n");  // left for the shell
}

// Back in the foreground the run takes its key mode again, and a key stops
// it as before.
TEST(terminal_test, back_in_the_foreground_a_key_stops_the_run) {
    PosterDir w;
    PtyJob job(frachead_exe(), in_dir(w, kSlowRun));
    start_poster(job, "1");
    job.type("\x1a");
    ASSERT_TRUE(job.wait_stopped(10));
    EXPECT_TRUE(job.settings().c_lflag & ICANON);
    job.background();
    job.pump(300);
    job.foreground();
    for (int k = 0; k < 100 && (job.settings().c_lflag & ICANON); ++k) job.pump(50);
    EXPECT_FALSE(job.settings().c_lflag & ICANON) << "key mode not set again";
    EXPECT_FALSE(job.settings().c_lflag & ECHO);
    job.type("x");
    ASSERT_TRUE(job.wait_ended(60));
    EXPECT_EQ(job.status(), 0) << tail(job.output());
    EXPECT_NE(job.output().find("Probleme nb de lignes"), std::string::npos);
    EXPECT_NE(job.output().find("C'est fini !"), std::string::npos);
    EXPECT_TRUE(saved_job(w.dir.path(), "000").agrees());
    EXPECT_TRUE(job.settings_restored());
}

// `kill %1` on a stopped job: SIGTERM, then SIGCONT while the shell holds the
// terminal.  The job ends, saved, with 143.
TEST(terminal_test, a_stopped_job_killed_saves_its_job) {
    PosterDir w;
    PtyJob job(frachead_exe(), in_dir(w, kSlowRun));
    start_poster(job, "1");
    job.type("\x1a");
    ASSERT_TRUE(job.wait_stopped(10));
    job.signal(SIGTERM);
    job.signal(SIGCONT);
    ASSERT_TRUE(job.wait_ended(10)) << "still running or stopped";
    EXPECT_EQ(job.status(), 128 + SIGTERM) << tail(job.output());
    EXPECT_FALSE(job.signaled());
    const SavedJob saved = saved_job(w.dir.path(), "000");
    EXPECT_TRUE(saved.agrees()) << saved;
    EXPECT_GT(saved.nexty, 0);
    EXPECT_TRUE(job.settings_restored());
}

// A signal that has no other meaning for the program (SIGUSR1) ends the run
// with the job saved and 138.  In the foreground the terminal is restored
// and the keys still pending are discarded; from the background nothing of
// the terminal is touched, so they stay for the shell.  The job is stopped
// (SIGSTOP, which no handler sees) while the key and the signal arrive, so
// both wait for it on its return.
TEST(terminal_test, ending_signal_discards_keys_only_in_the_foreground) {
    for (const bool foreground : {true, false}) {
        SCOPED_TRACE(foreground ? "foreground" : "background");
        PosterDir w;
        PtyJob job(frachead_exe(), in_dir(w, kSlowRun));
        start_poster(job, "1");
        job.signal(SIGSTOP);
        ASSERT_TRUE(job.wait_stopped(10));
        job.type("x\n");
        job.signal(SIGUSR1);
        if (foreground)
            job.foreground();
        else
            job.background();
        ASSERT_TRUE(job.wait_ended(10));
        EXPECT_EQ(job.status(), 128 + SIGUSR1) << tail(job.output());
        EXPECT_FALSE(job.signaled());
        EXPECT_TRUE(saved_job(w.dir.path(), "000").agrees());
        if (foreground) {
            EXPECT_TRUE(job.settings_restored());
            EXPECT_EQ(job.shell_reads(), "");
        } else {
            EXPECT_NE(job.shell_reads(), "");
        }
    }
}

// Every signal that ends a run saves the job first and exits with 128 + n.
TEST(terminal_test, ending_signals_save_the_job) {
    for (const int signo : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM}) {
        SCOPED_TRACE(signo);
        PosterDir w;
        RunOptions o = in_dir(w, {"FRACHEAD_THREADS=1", "FRACHEAD_KERNEL=exact"});
        o.input = "1\n";
        o.signal_after = "Ligne n°000459";
        o.signals = {signo};
        const RunResult r = run_program(frachead_exe(), o);
        EXPECT_EQ(r.status, 128 + signo) << r.err;
        EXPECT_FALSE(r.signaled);
        EXPECT_EQ(r.out.find("C'est fini"), std::string::npos);
        const SavedJob saved = saved_job(w.dir.path(), "000");
        EXPECT_TRUE(saved.agrees()) << saved;
        EXPECT_GE(saved.nexty, 459);
        EXPECT_LT(saved.nexty, 4584);
    }
}

// A pipe for standard output whose read end the test holds.
struct OutputPipe {
    int read_end = -1, write_end = -1;
    OutputPipe() {
        int fds[2];
        if (pipe(fds) == 0) read_end = fds[0], write_end = fds[1];
    }
    ~OutputPipe() {
        if (read_end >= 0) close(read_end);
        if (write_end >= 0) close(write_end);
    }
    void close_write_end() {
        close(write_end);
        write_end = -1;
    }
};

// The answer on standard input (a pipe, closed after it).
int answer_pipe(const std::string &answer) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    if (write(fds[1], answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) return -1;
    close(fds[1]);
    return fds[0];
}

// Standard output that cannot be written: the run goes on to its end, then
// one line on standard error names the cause, and the status is 3.  A
// standard output closed at start is not handed to a job file.
TEST(terminal_test, failed_standard_output_is_reported_at_exit) {
    const struct {
        const char *what;
        bool closed;
        const char *reason;
    } cases[] = {
        {"/dev/full", false, "No space left on device"},
        {"closed", true, "Bad file descriptor"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PosterDir w;
        OutputPipe err;
        const int out = c.closed ? -1 : open("/dev/full", O_WRONLY);
        const int in = answer_pipe("1\n");
        const pid_t pid = spawn_program(frachead_exe(), in_dir(w, {}), in, out, err.write_end);
        close(in);
        if (out >= 0) close(out);
        err.close_write_end();
        const std::string message = read_until_end(err.read_end, 120);
        RunResult r;
        ASSERT_TRUE(wait_program(pid, 120, r));
        EXPECT_EQ(r.status, 3) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_NE(message.find("sortie standard"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(file_size(w.file("img000.bmp")), kBitmapSize);
        EXPECT_EQ(file_size(w.file("IMAGE.000")), 3813888);
        EXPECT_TRUE(saved_job(w.dir.path(), "000").agrees());
    }
}

// A run that fails keeps its own status when standard output fails too:
// both lines on standard error, the failure's first.
TEST(terminal_test, a_failure_keeps_its_status_when_standard_output_fails) {
    TempDir dir;
    RunOptions o;
    o.dir = dir.path();
    o.args = {"--template", "missing.bmp"};
    OutputPipe err;
    const int out = open("/dev/full", O_WRONLY);
    const int in = answer_pipe("1\n");  // the question is asked on standard output first
    const pid_t pid = spawn_program(frachead_exe(), o, in, out, err.write_end);
    close(in);
    close(out);
    err.close_write_end();
    const std::string message = read_until_end(err.read_end, 60);
    RunResult r;
    ASSERT_TRUE(wait_program(pid, 60, r));
    EXPECT_EQ(r.status, 255) << message;
    EXPECT_EQ(message,
              "Modèle 'missing.bmp' introuvable.\n"
              "Écriture de la sortie standard impossible : No space left on device\n");
}

// Standard output into a pipe that closes in the middle of a tile (a reader
// such as `head` that has had enough): the run stops as on SIGPIPE, with the
// job saved, and says nothing.
TEST(terminal_test, closed_output_pipe_stops_the_run) {
    PosterDir w;
    OutputPipe out, err;
    const int in = answer_pipe("1\n");
    const pid_t pid = spawn_program(frachead_exe(), in_dir(w, {"FRACHEAD_THREADS=2", "FRACHEAD_KERNEL=exact"}), in,
                                    out.write_end, err.write_end);
    close(in);
    out.close_write_end();
    err.close_write_end();
    std::string seen;
    const auto start = std::chrono::steady_clock::now();
    while (seen.find("Ligne n°000459") == std::string::npos &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        char buf[4096];
        const ssize_t got = read(out.read_end, buf, sizeof buf);
        if (got <= 0) break;
        seen.append(buf, static_cast<size_t>(got));
    }
    ASSERT_NE(seen.find("Ligne n°000459"), std::string::npos) << seen;
    close(out.read_end);
    out.read_end = -1;
    const std::string message = read_until_end(err.read_end, 60);
    RunResult r;
    ASSERT_TRUE(wait_program(pid, 60, r));
    EXPECT_EQ(r.status, 128 + SIGPIPE) << message;
    EXPECT_FALSE(r.signaled);
    EXPECT_EQ(message, "");
    const SavedJob saved = saved_job(w.dir.path(), "000");
    EXPECT_TRUE(saved.agrees()) << saved;
    EXPECT_GE(saved.nexty, 459);
    EXPECT_LT(saved.nexty, 4584);
}

// Standard output into a pipe that nobody reads: the program blocks in a
// write, and SIGTERM still ends the run, with the job saved.
TEST(terminal_test, stop_signal_ends_a_blocked_write) {
    PosterDir w;
    OutputPipe out;
    ASSERT_GT(fcntl(out.write_end, F_SETPIPE_SZ, 4096), 0);
    const int in = answer_pipe("2\n");
    const pid_t pid = spawn_program(frachead_exe(), in_dir(w, {}), in, out.write_end, -1);
    close(in);
    // Nearly full, and the program waiting for room to write the rest.
    int queued = 0, unchanged = 0;
    for (int k = 0; k < 600 && unchanged < 5; ++k) {
        int now = 0;
        ioctl(out.read_end, FIONREAD, &now);
        unchanged = now == queued && now > 2048 ? unchanged + 1 : 0;
        queued = now;
        poll(nullptr, 0, 100);
    }
    ASSERT_EQ(unchanged, 5) << queued << " bytes queued";
    kill(pid, SIGTERM);
    RunResult r;
    ASSERT_TRUE(wait_program(pid, 10, r)) << "SIGTERM did not end a run blocked on its output";
    EXPECT_EQ(r.status, 128 + SIGTERM);
    int headers = 0;
    for (const char *tile : {"000", "001", "002", "003"}) {
        if (!file_exists(w.file(std::string("HEADER.") + tile))) continue;
        ++headers;
        EXPECT_TRUE(saved_job(w.dir.path(), tile).agrees()) << tile;
    }
    EXPECT_GT(headers, 0);
}

// Answers that end with a lone CR are taken at once, with standard input
// still open; a non-blocking standard input is waited on.
TEST(terminal_test, answers_from_pipes) {
    const struct {
        const char *what;
        const char *first, *later;  // written at once, and 300 ms later
        bool non_blocking;
        const char *plan;
    } cases[] = {
        {"CR line ends", "0\r2\r", nullptr, false, "2 2 -0.670220"},
        {"CR LF line ends, LF late", "0\r", "\n1\r", false, "1 1 -0.670220"},
        {"non-blocking, written late", "", "1\n", true, "1 1 -0.670220"},
    };
    signal(SIGPIPE, SIG_IGN);  // a program that ended early must fail the test, not kill it
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PosterDir w;
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        if (c.non_blocking) fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
        OutputPipe out;
        const pid_t pid = spawn_program(frachead_exe(), in_dir(w, {}), in[0], out.write_end, -1);
        close(in[0]);
        out.close_write_end();
        ASSERT_EQ(write(in[1], c.first, strlen(c.first)), static_cast<ssize_t>(strlen(c.first)));
        std::thread later([&] {
            poll(nullptr, 0, 300);
            if (c.later && write(in[1], c.later, strlen(c.later)) < 0) {
            }
        });
        // The plan comes while standard input is still open.
        std::string seen;
        const auto start = std::chrono::steady_clock::now();
        while (seen.find(c.plan) == std::string::npos &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            pollfd p = {out.read_end, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[4096];
            const ssize_t got = read(out.read_end, buf, sizeof buf);
            if (got <= 0) break;
            seen.append(buf, static_cast<size_t>(got));
        }
        later.join();
        EXPECT_NE(seen.find(c.plan), std::string::npos) << seen;
        close(in[1]);
        read_until_end(out.read_end, 120);
        RunResult r;
        ASSERT_TRUE(wait_program(pid, 120, r));
        EXPECT_EQ(r.status, 0);
    }
}

// A log (standard output not a terminal) holds plain lines only: the
// progress line once every tenth of a tile, and everything else as on a
// terminal.
TEST(terminal_test, log_is_plain_and_small) {
    PosterDir w;
    RunOptions o = in_dir(w, {});
    o.input = "1\n";
    const RunResult r = run_program(frachead_exe(), o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_LT(r.out.size(), 4096u);
    EXPECT_NE(r.out.find("\n0 0 / -0.670264 -0.379780 -0.100044 0.100000 / 6656 4584\n"), std::string::npos);
    size_t screens = 0;
    for (size_t at = 0; (at = r.out.find("             Gestionnaire d'images\n", at)) != std::string::npos; ++at)
        ++screens;
    EXPECT_EQ(screens, 2u);
    size_t progress = 0;
    for (size_t at = 0; (at = r.out.find("\n   Ligne n°", at)) != std::string::npos; ++at) ++progress;
    EXPECT_EQ(progress, 10u);
    EXPECT_NE(r.out.find("\n   Ligne n°004584    ;   100.00%\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nC'est fini !\n"), std::string::npos);
}

// No control sequence unless TERM names a terminal that takes them; the
// progress line is then rewritten after a carriage return.
TEST(terminal_test, control_sequences_only_for_a_capable_terminal) {
    const struct {
        const char *term;  // nullptr: unset
        bool escapes;
    } cases[] = {{"TERM=dumb", false}, {"TERM=", false}, {nullptr, false}, {"TERM=xterm", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.term ? c.term : "TERM unset");
        PosterDir w;
        RunOptions o = in_dir(w, {});
        if (c.term) o.env = {c.term};
        o.in_child = [&c] {
            if (!c.term) unsetenv("TERM");
        };
        PtyJob job(frachead_exe(), o);
        ASSERT_TRUE(job.wait_for(">>>>>>>", 10));
        job.type("1\n");
        ASSERT_TRUE(job.wait_ended(120));
        EXPECT_EQ(job.status(), 0);
        EXPECT_EQ(job.output().find('\x1b') != std::string::npos, c.escapes);
        EXPECT_NE(job.output().find(c.escapes ? "\x1b[4GLigne n°" : "\r   Ligne n°"), std::string::npos);
        EXPECT_TRUE(job.settings_restored());
    }
}

// The columns that each rewrite of the progress line fills, in order.
std::vector<int> progress_widths(const std::string &out) {
    std::vector<int> widths;
    const std::string move = "\x1b[4G";
    for (size_t at = out.find(move); at != std::string::npos; at = out.find(move, at + 1)) {
        const size_t from = at + move.size();
        const size_t to = out.find_first_of("\x1b\r\n", from);
        int columns = 3;
        for (size_t k = from; k < std::min(to, out.size()); ++k)
            if ((static_cast<unsigned char>(out[k]) & 0xC0) != 0x80) ++columns;
        widths.push_back(columns);
    }
    return widths;
}

// On a terminal narrower than the progress line, the line is cut to the
// width; after the terminal grows it is whole again.
TEST(terminal_test, narrow_terminal_cuts_the_progress_line) {
    PosterDir w;
    PtyJob job(frachead_exe(), in_dir(w, kSlowRun), 20);
    start_poster(job, "1");
    job.pump(200);
    const std::vector<int> narrow = progress_widths(job.output());
    ASSERT_FALSE(narrow.empty());
    EXPECT_LE(*std::max_element(narrow.begin(), narrow.end()), 20);
    EXPECT_EQ(*std::min_element(narrow.begin(), narrow.end()), 20);
    EXPECT_EQ(job.output().find('%'), std::string::npos);

    const size_t resized_at = job.output().size();
    job.resize(80);
    EXPECT_TRUE(job.wait_for("%\x1b[4G", 20, resized_at)) << "the line stays cut after the terminal grew";
    job.type("x");
    ASSERT_TRUE(job.wait_ended(60));
}

}  // namespace
