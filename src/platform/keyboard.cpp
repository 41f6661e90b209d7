#include "platform/keyboard.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include "platform/exit_path.h"
#include "platform/signals.h"

namespace {

// Terminal settings found when key mode was first entered.  Read by signal
// handlers, hence plain globals guarded by an atomic flag.
struct termios saved_settings;
std::atomic<bool> settings_saved{false};
// Key mode is wanted: its settings are on whenever the program holds the
// terminal in the foreground.
std::atomic<bool> in_key_mode{false};

std::thread watcher;
int wake_pipe[2] = {-1, -1};

// How often the watcher looks again whether the terminal has changed hands.
constexpr int kLookAgainMs = 200;

// Runs `call` on the terminal while this program's process group is its
// foreground group, with SIGTTOU blocked: from the background a terminal
// call would stop the program ("Stopped (tty output)"), or, with SIGTTOU
// blocked, change the terminal under the shell.  Returns false when the
// terminal was not ours.  Async-signal-safe when `call` is.
template <class Call>
bool on_terminal(Call call) {
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &old);
    const bool ours = keyboard_in_foreground();
    if (ours) call();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ours;
}

bool set_settings(const struct termios &settings) {
    int result;
    while ((result = tcsetattr(STDIN_FILENO, TCSANOW, &settings)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

// False only when the terminal is ours and refused the settings.
bool apply_key_settings() {
    struct termios raw = saved_settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    bool applied = true;
    on_terminal([&] { applied = set_settings(raw); });
    return applied;
}

// Async-signal-safe.
void restore_settings(bool discard_keys) {
    on_terminal([discard_keys] {
        if (discard_keys) tcflush(STDIN_FILENO, TCIFLUSH);
        set_settings(saved_settings);
    });
}

void watch(int wake_fd) {
    for (;;) {
        // In the background the terminal's input is the shell's: it is not
        // looked at, and the watcher looks again now and then.
        const bool ours = keyboard_in_foreground();
        pollfd fds[2] = {{wake_fd, POLLIN, 0}, {ours ? STDIN_FILENO : -1, POLLIN, 0}};
        if (poll(fds, 2, kLookAgainMs) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) {
            // The terminal may have changed hands while poll waited.
            if (!keyboard_in_foreground()) continue;
            keyboard_press();
            return;  // the key stays unread, so it stays pending
        }
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
}

void start_watcher() {
    if (watcher.joinable() || kbhit()) return;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC) != 0) return;
    // Signals belong to the main thread: the watcher runs with all blocked.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    try {
        watcher = std::thread(watch, wake_pipe[0]);
    } catch (const std::system_error &) {
        // No thread to watch with: keys go unseen, the run goes on.
    }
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

// Continued (`fg` or `bg`): key mode again, if the terminal is ours.
// Async-signal-safe.
void resume_from_signal() {
    if (in_key_mode.load()) apply_key_settings();
}

// The exit path's first step.
int end_at_exit() {
    keyboard_end();
    return 0;
}

}  // namespace

bool keyboard_present() { return isatty(STDIN_FILENO) == 1; }

bool keyboard_in_foreground() {
    const pid_t holder = tcgetpgrp(STDIN_FILENO);
    return holder >= 0 && holder == getpgrp();
}

void keyboard_begin() {
    if (in_key_mode || !keyboard_present()) return;
    if (!settings_saved) {
        if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) return;
        settings_saved = true;
        exit_path_add(ExitStep::terminal, end_at_exit);
        signals_guard_terminal(keyboard_restore_from_signal, resume_from_signal);
    }
    // Only a key pressed from now on stops the run: what was typed with the
    // answer goes.
    on_terminal([] { tcflush(STDIN_FILENO, TCIFLUSH); });
    if (!apply_key_settings()) return;
    in_key_mode = true;
    start_watcher();
}

void keyboard_end() {
    stop_watcher();
    if (!in_key_mode.exchange(false)) return;
    restore_settings(true);
}

void keyboard_restore_from_signal() {
    if (!settings_saved.load() || !in_key_mode.load()) return;
    restore_settings(true);
}

void wait_for_key() {
    if (!keyboard_present() || !in_key_mode) return;  // keys are not seen in line mode
    while (!kbhit()) {
        // No key can come from the background, and the run must go on there.
        if (!keyboard_in_foreground()) return;
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 50) < 0 && errno != EINTR) return;
        if ((fd.revents & POLLIN) && keyboard_in_foreground()) keyboard_press();
        if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return;
    }
}

KeyboardPause::KeyboardPause() {
    if (!in_key_mode) return;
    stop_watcher();
    in_key_mode = false;
    restore_settings(false);
    resumed_ = true;
}

KeyboardPause::~KeyboardPause() {
    if (!resumed_) return;
    in_key_mode = true;
    if (apply_key_settings())
        start_watcher();
    else
        in_key_mode = false;
}
