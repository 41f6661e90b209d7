#include "platform/late_removal.h"

#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "platform/exit_path.h"
#include "platform/signal_block.h"

namespace {

std::mutex mutex;
std::vector<std::thread> removers;  // begun, not yet joined
pid_t removers_pid = 0;             // the process they belong to

void remove_now(const std::vector<std::string> &paths) {
    for (const std::string &path : paths) unlink(path.c_str());
}

int wait_at_exit() {
    wait_for_removals();
    return 0;
}

}  // namespace

void remove_later(std::vector<std::string> paths) {
    if (paths.empty()) return;
    exit_path_add(ExitStep::removals, wait_at_exit);
    try {
        std::lock_guard<std::mutex> lock(mutex);
        removers.reserve(removers.size() + 1);
        removers_pid = getpid();
        // Signals belong to the main thread: the remover runs with all blocked.
        const SignalsBlocked blocked;
        removers.emplace_back([paths] { remove_now(paths); });
        return;
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    remove_now(paths);
}

void wait_for_removals() {
    std::vector<std::thread> begun;
    {
        std::lock_guard<std::mutex> lock(mutex);
        begun.swap(removers);
    }
    // A child made by fork() has none of its parent's threads: it leaves
    // them alone, its parent waits for them.
    if (removers_pid != getpid()) {
        new std::vector<std::thread>(std::move(begun));
        return;
    }
    for (std::thread &t : begun) t.join();
}
