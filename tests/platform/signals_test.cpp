#include "platform/signals.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/keyboard.h"

namespace {

// The first Ctrl-C of the tile phase is a key press; the second asks the run
// to stop; one more signal ends the process at once.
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
            std::_Exit(12);
        },
        testing::ExitedWithCode(128 + SIGTERM), "");
}

TEST(signals_test, outside_the_tile_phase_a_signal_ends_at_once) {
    EXPECT_EXIT(
        {
            signals_install();
            raise(SIGHUP);
            std::_Exit(10);
        },
        testing::ExitedWithCode(128 + SIGHUP), "");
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

}  // namespace
