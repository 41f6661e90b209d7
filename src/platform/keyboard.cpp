#include "keyboard.h"

#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace keyboard_detail {
std::atomic<bool> key_pending{false};
}

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the key flag is raised from signal handlers");

// Terminal settings found when key mode was first entered.  Read by signal
// handlers, hence plain globals guarded by an atomic flag.
struct termios saved_settings;
std::atomic<bool> settings_saved{false};
std::atomic<bool> in_key_mode{false};

std::thread watcher;
int wake_pipe[2] = {-1, -1};

void watch(int wake_fd) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            keyboard_press();
            return;  // the key stays unread, so it stays pending
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
}

void start_watcher() {
    if (watcher.joinable() || kbhit()) return;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    // Signals belong to the main thread: the watcher runs with all blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    watcher = std::thread(watch, wake_pipe[0]);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void stop_watcher() {
    if (!watcher.joinable()) return;
    char byte = 1;
    while (write(wake_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    watcher.join();
    while (read(wake_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

bool apply_key_settings() {
    struct termios raw = saved_settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

void on_stop_signal(int signo) {
    int saved_errno = errno;
    bool was_keyed = in_key_mode.load();
    if (was_keyed) keyboard_restore_from_signal();
    std::signal(signo, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);  // stops here until continued
    std::signal(signo, on_stop_signal);
    if (was_keyed) apply_key_settings();
    errno = saved_errno;
}

void at_exit() { keyboard_end(); }

}  // namespace

void keyboard_press() { keyboard_detail::key_pending.store(true, std::memory_order_relaxed); }

bool keyboard_present() { return isatty(STDIN_FILENO) == 1; }

void keyboard_begin() {
    if (in_key_mode || !keyboard_present()) return;
    if (!settings_saved) {
        if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
        settings_saved = true;
        std::atexit(at_exit);
        struct sigaction sa = {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTSTP, &sa, nullptr);
    }
    if (!apply_key_settings()) return;
    in_key_mode = true;
    start_watcher();
}

void keyboard_end() {
    stop_watcher();
    if (!in_key_mode.exchange(false)) return;
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

void keyboard_restore_from_signal() {
    if (!settings_saved.load() || !in_key_mode.load()) return;
    tcflush(STDIN_FILENO, TCIFLUSH);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

void wait_for_key() {
    if (!keyboard_present()) return;
    if (!in_key_mode) return;  // keys are not seen in line mode
    while (!kbhit()) {
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 50) < 0 && errno != EINTR) return;
        if (fd.revents & POLLIN) keyboard_press();
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
}

KeyboardPause::KeyboardPause() {
    if (!in_key_mode) return;
    stop_watcher();
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    in_key_mode = false;
    resumed_ = true;
}

KeyboardPause::~KeyboardPause() {
    if (!resumed_) return;
    if (apply_key_settings()) {
        in_key_mode = true;
        start_watcher();
    }
}
