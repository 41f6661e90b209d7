#include "signals.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include <unistd.h>

#include "keyboard.h"

namespace {

std::atomic<bool> tile_phase{false};
std::atomic<bool> interrupted_once{false};
std::atomic<int> stop_signo{0};

void on_termination(int signo) {
    if (tile_phase.load()) {
        if (signo == SIGINT && !interrupted_once.exchange(true)) {
            keyboard_press();
            return;
        }
        int expected = 0;
        if (stop_signo.compare_exchange_strong(expected, signo)) {
            keyboard_press();  // stops the walk at its next sample
            return;
        }
    }
    keyboard_restore_from_signal();
    _exit(128 + signo);
}

void on_crash(int signo) {
    keyboard_restore_from_signal();
    std::signal(signo, SIG_DFL);
    raise(signo);
}

}  // namespace

void signals_install() {
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_termination;
    sa.sa_flags = SA_RESTART;
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &sa, nullptr);
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_RESETHAND;
    // A closed output pipe ends the run as it would anyway, but not with
    // the terminal left in key mode.
    for (int signo : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGPIPE}) sigaction(signo, &sa, nullptr);
    // Past a file size limit a write then fails and is reported like a full
    // disk, instead of the process dying without a word.
    std::signal(SIGXFSZ, SIG_IGN);
}

void signals_tile_phase(bool on) { tile_phase.store(on); }

int stop_signal() { return stop_signo.load(); }

void exit_if_stop_requested() {
    int signo = stop_signo.load();
    if (signo != 0) std::exit(128 + signo);
}
