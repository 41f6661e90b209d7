#include "platform/exit_path.h"

#include <atomic>
#include <cstdlib>

#include <unistd.h>

#include "platform/temporary_files.h"

namespace {

constexpr int kSteps = 4;
static_assert(static_cast<int>(ExitStep::output) == kSteps - 1, "one clean-up for each step");
ExitCleanup cleanups[kSteps] = {};
std::atomic<bool> registered{false};
std::atomic<bool> ran{false};
std::atomic<int> chosen_status{0};

// Once, whether from exit_through_path or as an exit handler.
void run_exit_path() {
    if (ran.exchange(true)) return;
    for (ExitCleanup cleanup : cleanups) {
        const int status = cleanup ? cleanup() : 0;
        // exit() cannot change its status: an exit path that must, ends here.
        if (status != 0 && chosen_status.load() == 0) {
            // _exit() skips the exit handlers still to come.
            remove_temporary_files_from_signal();
            _exit(status);
        }
    }
}

}  // namespace

void exit_path_add(ExitStep step, ExitCleanup cleanup) {
    cleanups[static_cast<int>(step)] = cleanup;
    if (registered.exchange(true)) return;
    std::atexit(run_exit_path);
}

void choose_exit_status(int status) {
    if (status != 0) chosen_status.store(status);
}

void exit_through_path(int status) {
    run_exit_path();
    std::exit(status);
}
