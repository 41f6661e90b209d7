// Helpers for tests that drive the built program or need files on disk.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// While alive, the process works in `dir`.
class ChangeDir {
public:
    explicit ChangeDir(const std::string &dir);
    ~ChangeDir();

private:
    std::string old_;
};

std::string read_file(const std::string &path);
std::vector<uint8_t> read_bytes(const std::string &path);
void write_file(const std::string &path, const std::string &content);
bool file_exists(const std::string &path);
long file_size(const std::string &path);  // -1 when missing

struct RunResult {
    int status = -1;     // exit status, or 128 + signal when killed
    bool signaled = false;
    std::string out;     // standard output (the terminal's output for a pty run)
    std::string err;     // standard error (empty for a pty run: merged)
};

struct RunOptions {
    std::vector<std::string> args;            // argv[1..]
    std::string input;                        // written to standard input, then closed
    bool close_stdin = true;                  // false: keep it open (never at EOF)
    std::string dir;                          // working directory; empty: the current one
    std::vector<std::string> env;             // extra NAME=VALUE entries
    std::function<void()> in_child;           // runs in the child before exec (setrlimit...)
    int timeout_seconds = 120;                // killed after that
    // Once standard output or error holds `signal_after` (non-empty), the
    // child gets `signals` one after the other, `signal_gap_ms` apart.
    std::string signal_after;
    std::vector<int> signals;
    int signal_gap_ms = 0;
};

// Runs `exe` with pipes on its standard streams.
RunResult run_program(const std::string &exe, const RunOptions &options);

// Runs `exe` on a pseudo-terminal.  `script` receives the master side; it
// may write keys and read output through the given functions, and returns
// when the test's part of the dialogue is done; the run then goes on to its
// end.  The terminal's settings after the run are reported in
// `settings_restored` (equal to what the child found).
struct PtySession {
    int master = -1;
    // Reads output until `text` appears or `seconds` pass; returns whether it did.
    std::function<bool(const std::string &text, int seconds)> wait_for;
    std::function<void(const std::string &keys)> type;
};
struct PtyResult : RunResult {
    bool settings_restored = false;
};
PtyResult run_on_pty(const std::string &exe, const RunOptions &options,
                     const std::function<void(PtySession &)> &script);

// While alive, console output goes to a scratch file, counted as a terminal
// when `tty`.
class ConsoleCapture {
public:
    explicit ConsoleCapture(bool tty = false);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;
    std::string text();  // everything printed so far
    std::string take();  // what was printed since the last take

private:
    std::FILE *file_;
    size_t taken_ = 0;
};

// Everything `body` prints on the console.
std::string capture_console(const std::function<void()> &body, bool tty = false);

// A work directory holding the shipped template, as `make run` prepares it.
struct PosterDir {
    TempDir dir;
    PosterDir();
    std::string file(const std::string &name) const { return dir.file(name); }
};

// The little-endian 32-bit number at `at`.
int32_t le32(const std::vector<uint8_t> &bytes, size_t at);

// The program under test and the shipped assets.
std::string frachead_exe();
std::string assets_dir();

// Starts `exe` with `in_fd`, `out_fd` and `err_fd` as its standard input,
// output and error (-1: left closed), and no other descriptor of the test's
// open, so that a pipe the test closes is closed for good.
pid_t spawn_program(const std::string &exe, const RunOptions &options, int in_fd, int out_fd, int err_fd);

// Waits for a spawned child and fills `result.status` and `result.signaled`;
// false when it did not end within `seconds` (it is then killed).
bool wait_program(pid_t pid, int seconds, RunResult &result);

// What `fd` gives until its end, or until `seconds` pass.
std::string read_until_end(int fd, int seconds);

// The program on a pseudo-terminal with job control, as a shell runs it: in
// a process group of its own that holds the terminal (the foreground), under
// a small shell process in the terminal's session, which takes the terminal
// back when the job stops and on `background`.  The test types keys, reads
// the output, moves the job between background and foreground, and sends it
// signals.  The job is killed if it still runs when the object goes.
class PtyJob {
public:
    PtyJob(const std::string &exe, const RunOptions &options, int columns = 80);
    ~PtyJob();
    PtyJob(const PtyJob &) = delete;
    PtyJob &operator=(const PtyJob &) = delete;

    // Reads output until `text` appears at or after `from`, or `seconds` pass.
    bool wait_for(const std::string &text, int seconds, size_t from = 0);
    // Reads output for `ms` milliseconds.
    void pump(int ms);
    const std::string &output() const { return out_; }

    void type(const std::string &keys);
    void resize(int columns);     // the terminal signals the change (SIGWINCH)
    void background();            // as `bg`: the shell holds the terminal, the job continues
    void foreground();            // as `fg`: the job gets the terminal and continues
    void signal(int signo);       // to the job's process group

    // Waits until the job stops once more than before, or ends.
    bool wait_stopped(int seconds);
    bool wait_ended(int seconds);
    bool ended() const { return ended_; }
    int status() const { return status_; }  // exit status, or 128 + signal
    bool signaled() const { return signaled_; }

    // The terminal's settings now, and whether they equal those at start.
    struct termios settings() const;
    bool settings_restored() const;
    // A line the shell can read from the terminal now (in line mode), or "".
    std::string shell_reads();

private:
    void command(char what);
    void take_events();

    int master_ = -1, slave_ = -1, commands_ = -1, events_ = -1;
    pid_t shell_ = -1, job_ = -1;
    std::string out_, shell_line_;
    int stops_ = 0, stops_seen_ = 0;
    bool ended_ = false, signaled_ = false, shell_answered_ = false;
    int status_ = -1;
    struct termios before_;
};
