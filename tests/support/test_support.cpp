/*
 * Runs a program under test on pipes, on a pseudo-terminal or under a small job-control shell, and
 * supplies the scratch files and console capture that go with it. The ways of starting a program
 * meet in exec_child, and exit statuses are put in one form by decode_status. For PtyJob, a forked
 * shell process owns the terminal session: one-letter commands go to it through one pipe, and
 * JobEvent records come back through another. PtyJob learns of stops, exits and shell lines when
 * pump runs, so its waiting methods are loops around pump.
 */
#include "test_support.h"

#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/frachead-test-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    // Directories a test made unwritable must become writable to be removed.
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {
    }
}

ChangeDir::ChangeDir(const std::string &dir) {
    char buf[4096];
    // If the old directory cannot be had, old_ stays empty and the destructor leaves the process
    // where it is.
    if (getcwd(buf, sizeof buf)) old_ = buf;
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ChangeDir::~ChangeDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
}

// A file that cannot be opened reads as an empty string, the same as an empty file; file_size
// tells the two apart.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> read_bytes(const std::string &path) {
    std::string s = read_file(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

namespace {

// The pointers returned point into the strings of `keep`, which must outlive the exec call and
// stay unchanged. They are taken after the last push_back, since growing the vector could move the
// strings.
std::vector<char *> argv_of(const std::string &exe, const RunOptions &o, std::vector<std::string> &keep) {
    keep.clear();
    keep.push_back(exe);
    for (const auto &a : o.args) keep.push_back(a);
    std::vector<char *> argv;
    for (auto &s : keep) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    return argv;
}

// Ends in the new program or in _exit: 126 when the working directory cannot be entered, 127 when
// exec fails. The directory changes before exec, so a relative `exe` is looked up from o.dir.
[[noreturn]] void exec_child(const std::string &exe, const RunOptions &o) {
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
    // putenv keeps the pointer it is given, so each entry needs a copy that is not freed.
    for (const auto &e : o.env) putenv(strdup(e.c_str()));
    if (o.in_child) o.in_child();
    std::vector<std::string> keep;
    auto argv = argv_of(exe, o, keep);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

// Follows the shell's convention: exit status 3 gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
// `signaled` separates a real signal from a program that itself exits with 137.
int decode_status(int wstatus, bool &signaled) {
    signaled = WIFSIGNALED(wstatus);
    if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
    if (signaled) return 128 + WTERMSIG(wstatus);
    return -1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// One poll loop feeds the input and drains both outputs together, so neither side can block on a
// full pipe while the other waits. It goes on until both output streams end or the timeout
// strikes, and then collects the child's status.
RunResult run_program(const std::string &exe, const RunOptions &o) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The originals must go too: a child holding its own copy of the input pipe's write end
        // would never see the end of its input.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        exec_child(exe, o);
    }
    // With the parent's copies of the child's ends closed, the output pipes report their end once
    // the last writer is gone.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Writing to a child that has closed its input now fails with EPIPE instead of killing the
    // test. The setting stays in force for the test process after this call.
    signal(SIGPIPE, SIG_IGN);
    // The input is small; the child reads it when it asks.
    size_t written = 0;
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    RunResult r;
    auto start = std::chrono::steady_clock::now();
    bool out_open = true, err_open = true, in_open = true, signalled = false;
    while (out_open || err_open) {
        // An empty input is complete from the start, so the pipe closes before the first poll and
        // the child reads end of file at once.
        if (in_open && written == o.input.size() && o.close_stdin) {
            close(in_pipe[1]);
            in_open = false;
        }
        pollfd fds[3];
        int n = 0;
        if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
        if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
        bool want_write = in_open && written < o.input.size();
        if (want_write) fds[n++] = {in_pipe[1], POLLOUT, 0};
        // The 200 ms bound brings the loop round to the timeout check even when the child is
        // silent.
        poll(fds, n, 200);
        for (int k = 0; k < n; ++k) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == in_pipe[1]) {
                ssize_t w = write(in_pipe[1], o.input.data() + written, o.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A write error other than a full pipe marks the input as finished, so the loop
                // stops polling for it.
                if (w < 0 && errno != EAGAIN) written = o.input.size();
                continue;
            }
            char buf[65536];
            ssize_t got = read(fds[k].fd, buf, sizeof buf);
            std::string &sink = fds[k].fd == out_pipe[0] ? r.out : r.err;
            if (got > 0)
                sink.append(buf, static_cast<size_t>(got));
            else
                (fds[k].fd == out_pipe[0] ? out_open : err_open) = false;
        }
        // The whole output so far is searched, so a text that arrives split over two reads is
        // still found; `signalled` keeps the signals from being sent again.
        if (!signalled && !o.signal_after.empty() &&
            (r.out.find(o.signal_after) != std::string::npos || r.err.find(o.signal_after) != std::string::npos)) {
            signalled = true;
            for (size_t k = 0; k < o.signals.size(); ++k) {
                // poll without descriptors serves as a sleep in milliseconds.
                if (k > 0 && o.signal_gap_ms > 0) poll(nullptr, 0, o.signal_gap_ms);
                kill(pid, o.signals[k]);
            }
        }
        if (seconds_since(start) > o.timeout_seconds) {
            kill(pid, SIGKILL);
            break;
        }
    }
    if (in_open) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = decode_status(wstatus, r.signaled);
    return r;
}

PtyResult run_on_pty(const std::string &exe, const RunOptions &o, const std::function<void(PtySession &)> &script) {
    int master = -1;
    struct winsize ws = {24, 80, 0, 0};
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) exec_child(exe, o);

    struct termios before;
    tcgetattr(master, &before);
    PtyResult r;
    auto start = std::chrono::steady_clock::now();
    // Waits up to wait_ms for output and appends one read of it to r.out. False means the terminal
    // has ended; a wait without output returns true.
    auto pump = [&](int wait_ms) -> bool {
        pollfd fd = {master, POLLIN, 0};
        if (poll(&fd, 1, wait_ms) <= 0) return true;
        char buf[65536];
        ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0) return false;  // EIO: the child closed the terminal
        r.out.append(buf, static_cast<size_t>(got));
        return true;
    };
    bool open = true;
    PtySession session;
    session.master = master;
    session.wait_for = [&](const std::string &text, int seconds) {
        auto t0 = std::chrono::steady_clock::now();
        // The search covers the output from the beginning, so a text that came before the call
        // counts as well.
        while (r.out.find(text) == std::string::npos) {
            if (!open || seconds_since(t0) > seconds) return false;
            open = pump(100);
        }
        return true;
    };
    session.type = [&](const std::string &keys) {
        if (write(master, keys.data(), keys.size()) < 0) {
        }
    };
    script(session);

    int wstatus = 0;
    bool done = false;
    // Output is still drained while waiting for the exit, since a child blocked on a full terminal
    // would never end. Once the terminal has closed, waitpid may block, as nothing is left to
    // read.
    while (!done) {
        if (open) open = pump(100);
        pid_t w = waitpid(pid, &wstatus, open ? WNOHANG : 0);
        if (w == pid) done = true;
        if (!done && seconds_since(start) > o.timeout_seconds) {
            kill(pid, SIGKILL);
        }
    }
    while (open) open = pump(50);
    struct termios after;
    if (tcgetattr(master, &after) == 0) {
        r.settings_restored = after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
                              after.c_oflag == before.c_oflag && after.c_cc[VMIN] == before.c_cc[VMIN] &&
                              after.c_cc[VTIME] == before.c_cc[VTIME];
    }
    close(master);
    r.status = decode_status(wstatus, r.signaled);
    return r;
}

std::string frachead_exe() { return FRACHEAD_EXE; }
std::string assets_dir() { return FRACHEAD_ASSETS; }

ConsoleCapture::ConsoleCapture(bool tty) : file_(std::tmpfile()) { con_attach(file_, tty); }

ConsoleCapture::~ConsoleCapture() {
    // The console is turned away from the file before the file is closed, so it is not left with a
    // dead stream.
    con_attach(nullptr, false);
    std::fclose(file_);
}

// Flushes first so that buffered output is in the file, reads it from the start, then returns to
// the end so that later output is appended there.
std::string ConsoleCapture::text() {
    con_flush();
    std::rewind(file_);
    std::string s;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, got);
    std::fseek(file_, 0, SEEK_END);
    return s;
}

std::string ConsoleCapture::take() {
    std::string all = text();
    // taken_ is the length of the text already handed out: after a take at 10 bytes, a text of 25
    // yields the last 15.
    std::string fresh = all.substr(taken_);
    taken_ = all.size();
    return fresh;
}

std::string capture_console(const std::function<void()> &body, bool tty) {
    ConsoleCapture console(tty);
    body();
    return console.text();
}

PosterDir::PosterDir() { write_file(dir.file("refhead.bmp"), read_file(assets_dir() + "/refhead.bmp")); }

int32_t le32(const std::vector<uint8_t> &b, size_t at) {
    // Bytes 78 56 34 12 (hex) give 0x12345678. The top byte is shifted as unsigned because it can
    // reach the sign bit. The caller must make sure that four bytes exist from `at`.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

namespace {

void close_other_descriptors() {
    if (close_range(3, ~0U, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd) close(fd);
}

// What the job shell tells the test.
struct JobEvent {
    int32_t kind;   // one of the kinds below
    int32_t value;  // the pid, the stop signal, the status, the signal, the length of the line that follows
};
enum : int32_t { kJobPid = 'P', kJobStopped = 'S', kJobExited = 'X', kJobKilled = 'K', kShellLine = 'L' };

// Header and data leave in a single write. Together they stay far below the size that a pipe
// writes in one piece (a line is at most 256 bytes), so whoever reads the header finds the line
// behind it.
void send_event(int fd, int32_t kind, int32_t value, const std::string &data = "") {
    std::string bytes(sizeof(JobEvent), '\0');
    const JobEvent event = {kind, value};
    std::memcpy(&bytes[0], &event, sizeof event);
    bytes += data;
    if (write(fd, bytes.data(), bytes.size()) < 0) {
    }
}

// The shell: a session of its own on the terminal `tty`, the program in a
// process group of its own in the foreground, and commands from the test
// ('b' background, 'f' foreground, 'r' read a line) until the test is done.
[[noreturn]] void run_job_shell(const std::string &exe, const RunOptions &o, int tty, int commands, int events) {
    // A process can take a controlling terminal when it leads a session that has none, so setsid
    // comes before TIOCSCTTY.
    setsid();
    ioctl(tty, TIOCSCTTY, 0);
    // A shell moves the terminal between groups from the background too.
    signal(SIGTTOU, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        // Parent and child both set the process group and the foreground, so these hold whichever
        // of the two runs first.
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
        // Ignored signals stay ignored across exec; without this reset the program could not be
        // stopped by the terminal as a job normally is.
        signal(SIGTTOU, SIG_DFL);
        signal(SIGTTIN, SIG_DFL);
        for (int fd = 0; fd < 3; ++fd) dup2(tty, fd);
        close_other_descriptors();
        exec_child(exe, o);
    }
    setpgid(job, job);
    tcsetpgrp(tty, job);
    send_event(events, kJobPid, job);
    bool job_done = false;
    for (;;) {
        pollfd p = {commands, POLLIN, 0};
        poll(&p, 1, 20);
        if (p.revents) {
            char what = 0;
            if (read(commands, &what, 1) != 1) break;  // the test is done
            if (what == 'b') {
                // The shell takes the terminal before the job continues, so the job wakes up in
                // the background; 'f' likewise hands the terminal over before SIGCONT.
                tcsetpgrp(tty, getpgrp());
                kill(-job, SIGCONT);
            } else if (what == 'f') {
                tcsetpgrp(tty, job);
                kill(-job, SIGCONT);
            } else if (what == 'r') {
                std::string line;
                pollfd q = {tty, POLLIN, 0};
                char buf[256];
                ssize_t got = 0;
                // The zero timeout makes this take what is readable at this moment; otherwise an
                // empty line is the answer.
                if (poll(&q, 1, 0) > 0 && (got = read(tty, buf, sizeof buf)) > 0) line.assign(buf, static_cast<size_t>(got));
                send_event(events, kShellLine, static_cast<int32_t>(line.size()), line);
            }
        }
        // Once the job has been reaped there is nothing to wait for, but the shell goes on
        // answering commands until its pipe closes.
        if (job_done) continue;
        int st = 0;
        // WUNTRACED makes waitpid report stops as well as ends, and WNOHANG leaves the loop free
        // for commands.
        if (waitpid(job, &st, WNOHANG | WUNTRACED) != job) continue;
        // As a shell does, it takes the terminal back whenever the job lets go.
        tcsetpgrp(tty, getpgrp());
        if (WIFSTOPPED(st)) {
            send_event(events, kJobStopped, WSTOPSIG(st));
        } else {
            job_done = true;
            send_event(events, WIFEXITED(st) ? kJobExited : kJobKilled, WIFEXITED(st) ? WEXITSTATUS(st) : WTERMSIG(st));
        }
    }
    if (!job_done) {
        kill(-job, SIGKILL);
        kill(-job, SIGCONT);
        waitpid(job, nullptr, 0);
    }
    // _exit skips the exit handlers and stdio buffers that the fork copied from the test.
    _exit(0);
}

}  // namespace

pid_t spawn_program(const std::string &exe, const RunOptions &o, int in_fd, int out_fd, int err_fd) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Out of the way first, so that placing one cannot close another.
    const int wanted[3] = {in_fd, out_fd, err_fd};
    int moved[3];
    // With in_fd 5 and out_fd 0, putting 5 on 0 directly would lose the output descriptor; copies
    // numbered 10 or higher are clear of 0 to 2. They are closed with the rest below.
    for (int k = 0; k < 3; ++k) moved[k] = wanted[k] < 0 ? -1 : fcntl(wanted[k], F_DUPFD, 10);
    for (int k = 0; k < 3; ++k) {
        if (moved[k] < 0)
            close(k);
        else
            dup2(moved[k], k);
    }
    close_other_descriptors();
    exec_child(exe, o);
}

bool wait_program(pid_t pid, int seconds, RunResult &r) {
    const auto start = std::chrono::steady_clock::now();
    int wstatus = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &wstatus, WNOHANG);
        if (w == pid) break;
        if (seconds_since(start) > seconds) {
            // A child that overruns is killed and still reaped, so it leaves no zombie and `r` is
            // filled in this case too.
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.status = decode_status(wstatus, r.signaled);
            return false;
        }
        poll(nullptr, 0, 20);
    }
    r.status = decode_status(wstatus, r.signaled);
    return true;
}

std::string read_until_end(int fd, int seconds) {
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    while (seconds_since(start) < seconds) {
        pollfd p = {fd, POLLIN, 0};
        // Short waits let the deadline be checked while nothing arrives; text received before the
        // deadline is returned even without an end of file.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        const ssize_t got = read(fd, buf, sizeof buf);
        if (got <= 0) break;
        text.append(buf, static_cast<size_t>(got));
    }
    return text;
}

// Returns once the shell has reported the job's pid, so the other methods can rely on job_. The
// test keeps the slave side open itself: settings() reads through it, and the master does not
// report an end when the job exits.
PtyJob::PtyJob(const std::string &exe, const RunOptions &o, int columns) {
    struct winsize ws = {24, static_cast<unsigned short>(columns), 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    // Taken before the fork, these are the settings from before the program could change them.
    tcgetattr(slave_, &before_);
    int commands[2], events[2];
    if (pipe(commands) != 0 || pipe(events) != 0) throw std::runtime_error("pipe failed");
    shell_ = fork();
    if (shell_ < 0) throw std::runtime_error("fork failed");
    if (shell_ == 0) {
        close(master_);
        close(commands[1]);
        close(events[0]);
        run_job_shell(exe, o, slave_, commands[0], events[1]);
    }
    close(commands[0]);
    close(events[1]);
    commands_ = commands[1];
    events_ = events[0];
    // pump and take_events read until nothing is left, which would hang on a blocking descriptor.
    fcntl(events_, F_SETFL, O_NONBLOCK);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    // At most 200 rounds of 50 ms, about ten seconds.
    for (int k = 0; k < 200 && job_ < 0; ++k) pump(50);
    if (job_ < 0) throw std::runtime_error("the job shell did not start the program");
}

PtyJob::~PtyJob() {
    if (!ended_ && job_ > 0) {
        kill(-job_, SIGKILL);
        kill(-job_, SIGCONT);
    }
    // Closing the command pipe is what ends the shell's loop, so it must come before the wait for
    // the shell.
    close(commands_);
    waitpid(shell_, nullptr, 0);
    close(events_);
    close(master_);
    close(slave_);
}

void PtyJob::take_events() {
    JobEvent e;
    while (read(events_, &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
        if (e.kind == kJobPid) job_ = e.value;
        // Stops are counted rather than flagged, so one that arrives before wait_stopped is called
        // is not lost.
        if (e.kind == kJobStopped) ++stops_;
        if (e.kind == kJobExited || e.kind == kJobKilled) {
            ended_ = true;
            signaled_ = e.kind == kJobKilled;
            status_ = signaled_ ? 128 + e.value : e.value;
        }
        if (e.kind == kShellLine) {
            shell_line_.assign(static_cast<size_t>(e.value), '\0');
            if (e.value > 0 && read(events_, &shell_line_[0], shell_line_.size()) != e.value) shell_line_.clear();
            shell_answered_ = true;
        }
    }
}

// Returns as soon as output or an event arrives, so `ms` is the longest wait and not a fixed one.
void PtyJob::pump(int ms) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {events_, POLLIN, 0}};
    poll(fds, 2, ms);
    char buf[65536];
    ssize_t got;
    while ((got = read(master_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(got));
    take_events();
}

// Passing the output's length before an action as `from` keeps an earlier copy of the text from
// matching.
bool PtyJob::wait_for(const std::string &text, int seconds, size_t from) {
    const auto start = std::chrono::steady_clock::now();
    while (out_.find(text, from) == std::string::npos) {
        if (seconds_since(start) > seconds) return false;
        pump(50);
    }
    return true;
}

void PtyJob::type(const std::string &keys) {
    if (write(master_, keys.data(), keys.size()) < 0) {
    }
}

void PtyJob::resize(int columns) {
    struct winsize ws = {24, static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
}

void PtyJob::command(char what) {
    if (write(commands_, &what, 1) < 0) {
    }
}

void PtyJob::background() { command('b'); }
void PtyJob::foreground() { command('f'); }
// The negative number addresses the whole process group, so children of the program in that group
// get the signal too.
void PtyJob::signal(int signo) { kill(-job_, signo); }

// A stop not yet reported satisfies the wait at once. Several stops since the last call count as
// one: with stops_ at 3 and stops_seen_ at 1 it returns true and moves stops_seen_ to 3.
bool PtyJob::wait_stopped(int seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (stops_ == stops_seen_ && !ended_ && seconds_since(start) <= seconds) pump(50);
    const bool stopped = stops_ > stops_seen_;
    stops_seen_ = stops_;
    return stopped;
}

bool PtyJob::wait_ended(int seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (!ended_ && seconds_since(start) <= seconds) pump(50);
    // pump reads the terminal before the events, so output may still be waiting when the end
    // becomes known.
    pump(50);  // the last output
    return ended_;
}

struct termios PtyJob::settings() const {
    struct termios now = {};
    tcgetattr(slave_, &now);
    return now;
}

bool PtyJob::settings_restored() const {
    const struct termios now = settings();
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag &&
           now.c_cc[VMIN] == before_.c_cc[VMIN] && now.c_cc[VTIME] == before_.c_cc[VTIME];
}

std::string PtyJob::shell_reads() {
    // Cleared before the command goes out, so that the loop waits for this answer and not an
    // earlier one.
    shell_answered_ = false;
    command('r');
    for (int k = 0; k < 100 && !shell_answered_; ++k) pump(50);
    return shell_line_;
}
