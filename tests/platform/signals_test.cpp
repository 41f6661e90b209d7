#include "platform/signals.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/keyboard.h"

namespace {

// The first Ctrl-C of the tile phase is a key press; the second asks the run
// to stop; signals that follow do not change the stop nor cut it short.
TEST(signals_test, interrupts_in_the_tile_phase) {
    EXPECT_EXIT(
        {
            signals_install();
            signals_tile_phase(true);
            raise(SIGINT);
            if (!kbhit() || stop_signal() != 0) std::_Exit(10);
            raise(SIGINT);
            if (stop_signal() != SIGINT) std::_Exit(11);
            raise(SIGTERM);
            raise(SIGQUIT);
            if (stop_signal() != SIGINT) std::_Exit(12);
            exit_if_stop_requested();
            std::_Exit(13);
        },
        testing::ExitedWithCode(128 + SIGINT), "");
}

// Every signal whose default action ends the process stops the run in the
// tile phase, and ends the program at once outside it.
TEST(signals_test, every_ending_signal_stops_the_run) {
    for (int signo : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(signo);
        EXPECT_EXIT(
            {
                signals_install();
                signals_tile_phase(true);
                raise(signo);
                if (!kbhit() || stop_signal() != signo) std::_Exit(10);
                exit_if_stop_requested();
                std::_Exit(11);
            },
            testing::ExitedWithCode(128 + signo), "");
        EXPECT_EXIT(
            {
                signals_install();
                raise(signo);
                std::_Exit(10);
            },
            testing::ExitedWithCode(128 + signo), "");
    }
}

TEST(signals_test, a_stop_request_exits_with_its_status) {
    EXPECT_EXIT(
        {
            signals_install();
            signals_tile_phase(true);
            exit_if_stop_requested();  // nothing asked yet
            raise(SIGTERM);
            if (!kbhit()) std::_Exit(10);  // the walk stops at its next sample
            exit_if_stop_requested();
            std::_Exit(11);
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}

// A closed output pipe stops the run like SIGPIPE, which itself is ignored.
TEST(signals_test, a_closed_pipe_stops_as_sigpipe) {
    EXPECT_EXIT(
        {
            signals_install();
            raise(SIGPIPE);
            signals_tile_phase(true);
            stop_as_if_signalled(SIGPIPE);
            if (!kbhit() || stop_signal() != SIGPIPE) std::_Exit(10);
            raise(SIGTERM);  // the first stop names the status
            exit_if_stop_requested();
            std::_Exit(11);
        },
        testing::ExitedWithCode(128 + SIGPIPE), "");
    EXPECT_EXIT(
        {
            signals_install();
            stop_as_if_signalled(SIGPIPE);
            std::_Exit(10);
        },
        testing::ExitedWithCode(128 + SIGPIPE), "");
}

TEST(signals_test, status_of_a_finished_run) {
    const struct {
        int signo;  // 0: none
        int interrupts;
        int status;
    } cases[] = {
        {0, 0, 0}, {0, 1, 128 + SIGINT}, {0, 2, 128 + SIGINT}, {SIGTERM, 0, 128 + SIGTERM}, {SIGTERM, 1, 128 + SIGTERM},
    };
    for (const auto &c : cases) {
        EXPECT_EXIT(
            {
                signals_install();
                signals_tile_phase(true);
                for (int k = 0; k < c.interrupts; ++k) raise(SIGINT);
                if (c.signo) raise(c.signo);
                std::_Exit(finished_run_status(0));
            },
            testing::ExitedWithCode(c.status), "")
            << c.signo << " " << c.interrupts;
    }
}

// A signal that lands on another thread still interrupts the main thread's
// blocked call.
TEST(signals_test, a_signal_on_a_worker_reaches_the_main_thread) {
    EXPECT_EXIT(
        {
            signals_install();
            signals_tile_phase(true);
            int fds[2];
            if (pipe(fds) != 0) std::_Exit(20);
            std::thread worker([&] {
                pthread_kill(pthread_self(), SIGTERM);
                sleep(3);  // then unblock the main thread the hard way
                if (write(fds[1], "x", 1) != 1) std::_Exit(21);
            });
            char byte;
            const ssize_t got = read(fds[0], &byte, 1);
            std::_Exit(got < 0 && errno == EINTR && stop_signal() == SIGTERM ? 0 : 22);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
