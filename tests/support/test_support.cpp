#include "test_support.h"

#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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
    if (getcwd(buf, sizeof buf)) old_ = buf;
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("chdir failed: " + dir);
}

ChangeDir::~ChangeDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) {
    }
}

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

bool file_exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

long file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

namespace {

std::vector<char *> argv_of(const std::string &exe, const RunOptions &o, std::vector<std::string> &keep) {
    keep.clear();
    keep.push_back(exe);
    for (const auto &a : o.args) keep.push_back(a);
    std::vector<char *> argv;
    for (auto &s : keep) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    return argv;
}

[[noreturn]] void exec_child(const std::string &exe, const RunOptions &o) {
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
    for (const auto &e : o.env) putenv(strdup(e.c_str()));
    if (o.in_child) o.in_child();
    std::vector<std::string> keep;
    auto argv = argv_of(exe, o, keep);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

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

RunResult run_program(const std::string &exe, const RunOptions &o) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
        exec_child(exe, o);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    signal(SIGPIPE, SIG_IGN);
    // The input is small; the child reads it when it asks.
    size_t written = 0;
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    RunResult r;
    auto start = std::chrono::steady_clock::now();
    bool out_open = true, err_open = true, in_open = true, signalled = false;
    while (out_open || err_open) {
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
        poll(fds, n, 200);
        for (int k = 0; k < n; ++k) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == in_pipe[1]) {
                ssize_t w = write(in_pipe[1], o.input.data() + written, o.input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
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
        if (!signalled && !o.signal_after.empty() && r.out.find(o.signal_after) != std::string::npos) {
            signalled = true;
            for (size_t k = 0; k < o.signals.size(); ++k) {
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
    con_attach(nullptr, false);
    std::fclose(file_);
}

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
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
