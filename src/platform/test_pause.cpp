/*
 * Holds a thread at a named step by polling a condition each millisecond, up to a time limit. The
 * one-argument form supplies a condition that follows the stop state in signals.h.
 */
#include "platform/test_pause.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/signals.h"

namespace {

const char *const paused_step = std::getenv("FRACHEAD_TEST_PAUSE");
std::atomic<bool> paused{false};

constexpr auto kLongest = std::chrono::seconds(60);
constexpr auto kAfterFirstInterrupt = std::chrono::milliseconds(300);
constexpr auto kLook = std::chrono::milliseconds(1);

}  // namespace

void test_pause(const char *step, const std::function<bool()> &resume) {
    // The exchange comes last, so other steps leave the flag unset; after the first pause, later
    // arrivals pass straight through.
    if (!paused_step || std::strcmp(paused_step, step) != 0 || paused.exchange(true)) return;
    std::fprintf(stderr, "frachead: pause %s\n", step);
    std::fflush(stderr);
    const auto end = std::chrono::steady_clock::now() + kLongest;
    while (!resume() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(kLook);
}

bool test_pause_armed() { return paused_step != nullptr; }

void test_pause(const char *step) {
    if (!paused_step) return;
    auto interrupted_at = std::chrono::steady_clock::time_point::max();
    test_pause(step, [&] {
        if (stop_signal() != 0) return true;
        if (!stop_or_interrupt_asked()) return false;
        const auto now = std::chrono::steady_clock::now();
        // The maximum time point means no interrupt seen yet. Timing starts at the look that first
        // sees one: 299 ms later still waits, 300 ms resumes.
        if (interrupted_at == std::chrono::steady_clock::time_point::max()) interrupted_at = now;
        return now - interrupted_at >= kAfterFirstInterrupt;
    });
}
