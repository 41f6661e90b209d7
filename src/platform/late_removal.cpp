#include "platform/late_removal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>

#include <unistd.h>

#include "platform/exit_path.h"
#include "platform/signal_block.h"

namespace {

// One thread removes the files handed over, in order.  It is started ahead
// of need (`prepare_removals`): a thread made at the end of a run waits for
// the memory map that the workers are giving back meanwhile.
struct Remover {
    std::mutex mutex;
    std::condition_variable work, idle;
    std::deque<std::vector<std::string>> queue;
    bool busy = false, ending = false;
    bool started = false;
    pthread_t thread{};
    pid_t pid = 0;  // the process the thread belongs to

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return ending || !queue.empty(); });
            if (queue.empty()) return;
            std::vector<std::string> paths = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            for (const std::string &path : paths) unlink(path.c_str());
            lock.lock();
            busy = false;
            idle.notify_all();
        }
    }

    // Under the lock: whether this process has the thread.
    bool running() const { return started && pid == getpid(); }
};

constexpr std::size_t kStack = std::size_t{64} << 10;

Remover &remover() {
    static Remover *const r = new Remover;  // outlives every exit handler
    return *r;
}

// The exit path: every removal done, and the thread gone.
int end_removals() {
    Remover &r = remover();
    std::unique_lock<std::mutex> lock(r.mutex);
    // A child made by fork() has none of its parent's threads: its parent
    // does the removals.
    if (!r.running()) return 0;
    r.ending = true;
    r.work.notify_all();
    lock.unlock();
    pthread_join(r.thread, nullptr);
    r.started = false;
    return 0;
}

}  // namespace

void prepare_removals() {
    Remover &r = remover();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.running() || r.ending) return;
    exit_path_add(ExitStep::removals, end_removals);
    // A small stack, which unlink() is content with: under a limit on the
    // address space, the room goes to the run's own work.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, kStack);
    // Signals belong to the main thread: the remover runs with all blocked.
    const SignalsBlocked blocked;
    const auto body = [](void *remover) -> void * {
        static_cast<Remover *>(remover)->run();
        return nullptr;
    };
    if (pthread_create(&r.thread, &attributes, body, &r) == 0) {
        r.started = true;
        r.pid = getpid();
    }
    pthread_attr_destroy(&attributes);
}

void remove_later(std::vector<std::string> paths) {
    if (paths.empty()) return;
    prepare_removals();
    Remover &r = remover();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.running() && !r.ending) {
            try {
                r.queue.push_back(paths);
                r.work.notify_all();
                return;
            } catch (const std::bad_alloc &) {
            }
        }
    }
    for (const std::string &path : paths) unlink(path.c_str());
}

void wait_for_removals() {
    Remover &r = remover();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.running()) return;
    r.idle.wait(lock, [&] { return r.queue.empty() && !r.busy; });
}
