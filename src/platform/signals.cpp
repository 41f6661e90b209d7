#include "platform/signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "platform/exit_path.h"
#include "platform/key_press.h"
#include "platform/temporary_files.h"

namespace {

using TerminalCall = void (*)();

std::atomic<bool> tile_phase{false};
std::atomic<bool> interrupted_once{false};
std::atomic<int> stop_signo{0};
pthread_t main_thread;
// The keyboard's part, read by the handlers: null until key mode is first
// entered, when there is nothing to put back.
std::atomic<TerminalCall> terminal_restore{nullptr};
std::atomic<TerminalCall> terminal_resume{nullptr};
std::atomic<bool> resized{false};
bool resize_handler_installed = false;

static_assert(std::atomic<TerminalCall>::is_always_lock_free, "the terminal's calls are read from signal handlers");

// Async-signal-safe.
void restore_terminal() {
    if (const TerminalCall restore = terminal_restore.load()) restore();
}

// The signals whose default action ends the process without a fault of its
// own: each of them stops the run.
std::vector<int> stopping_signals() {
    std::vector<int> list = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2, SIGALRM,
                             SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR,  SIGXCPU};
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) list.push_back(signo);
    return list;
}

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// Async-signal-safe.
void ask_to_stop(int signo) {
    int expected = 0;
    stop_signo.compare_exchange_strong(expected, signo);  // the first stop names the status
    keyboard_press();                                      // the walk stops at its next sample
}

void on_termination(int signo) {
    // The main thread may be blocked in a write or a read that this signal
    // must interrupt, and only the thread that runs the handler sees EINTR.
    if (!pthread_equal(pthread_self(), main_thread)) {
        pthread_kill(main_thread, signo);
        return;
    }
    const int saved_errno = errno;
    if (tile_phase.load()) {
        if (signo == SIGINT && stop_signo.load() == 0 && !interrupted_once.exchange(true))
            keyboard_press();
        else
            ask_to_stop(signo);
        errno = saved_errno;
        return;
    }
    restore_terminal();
    remove_temporary_files_from_signal();
    _exit(128 + signo);
}

void on_crash(int signo) {
    restore_terminal();
    remove_temporary_files_from_signal();
    std::signal(signo, SIG_DFL);
    raise(signo);
}

// Ctrl-Z: the shell gets the terminal back as it was, then the program
// stops; it goes on where it was when continued.
void on_stop_signal(int signo) {
    const int saved_errno = errno;
    restore_terminal();
    struct sigaction default_action = {}, mine;
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signo, &default_action, &mine);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);  // stops here until continued; SIGCONT sets key mode again
    sigaction(signo, &mine, nullptr);
    errno = saved_errno;
}

// Continued (`fg` or `bg`).
void on_continue(int) {
    const int saved_errno = errno;
    if (const TerminalCall resume = terminal_resume.load()) resume();
    errno = saved_errno;
}

void on_resize(int) { resized.store(true); }

}  // namespace

void signals_install() {
    main_thread = pthread_self();
    const std::vector<int> stopping = stopping_signals();
    struct sigaction sa = {};
    // One handler at a time; no SA_RESTART, so that a blocked call returns.
    sigemptyset(&sa.sa_mask);
    for (int signo : stopping) sigaddset(&sa.sa_mask, signo);
    sa.sa_handler = on_termination;
    sa.sa_flags = 0;
    for (int signo : stopping) sigaction(signo, &sa, nullptr);

    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_RESETHAND;
    for (int signo : kCrashSignals) sigaction(signo, &sa, nullptr);
    // A closed output pipe is seen as EPIPE by the console, which stops the
    // run with the job saved rather than dying in the middle of it.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file size limit a write then fails and is reported like a full
    // disk, instead of the process dying without a word.
    std::signal(SIGXFSZ, SIG_IGN);
}

void signals_guard_terminal(void (*restore)(), void (*resume)()) {
    terminal_restore.store(restore);
    terminal_resume.store(resume);
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_stop_signal;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_continue;
    sigaction(SIGCONT, &sa, nullptr);
}

bool terminal_resized() {
    if (!resize_handler_installed) {
        struct sigaction sa = {};
        sa.sa_handler = on_resize;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &sa, nullptr);
        resize_handler_installed = true;
    }
    return resized.exchange(false);
}

void signals_tile_phase(bool on) { tile_phase.store(on); }

int stop_signal() { return stop_signo.load(); }

bool stop_or_interrupt_asked() { return stop_signo.load() != 0 || interrupted_once.load(); }

void stop_as_if_signalled(int signo) {
    if (tile_phase.load()) {
        ask_to_stop(signo);
        return;
    }
    restore_terminal();
    remove_temporary_files_from_signal();
    _exit(128 + signo);
}

void exit_if_stop_requested() {
    const int signo = stop_signo.load();
    if (signo == 0) return;
    choose_exit_status(128 + signo);
    exit_through_path(128 + signo);
}

int finished_run_status(int status) {
    int chosen = status;
    if (const int signo = stop_signo.load())
        chosen = 128 + signo;
    else if (interrupted_once.load())
        chosen = 128 + SIGINT;
    if (chosen != 0) choose_exit_status(chosen);
    return chosen;
}

namespace {

sigset_t stopping_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : stopping_signals()) sigaddset(&set, signo);
    return set;
}

}  // namespace

StopSignalsHeld::StopSignalsHeld() {
    const sigset_t set = stopping_set();
    pthread_sigmask(SIG_BLOCK, &set, &old_);
}

StopSignalsHeld::~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool StopSignalsHeld::stop_pending() const {
    if (stop_or_interrupt_asked()) return true;
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int signo : stopping_signals())
        if (sigismember(&pending, signo)) return true;
    return false;
}
