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

constexpr std::size_t kStack = std::size_t{64} << 10;

// The thread that removes the files handed over, in order.  It is started
// ahead of need (`prepare_removals`): a thread made at the end of a run
// waits for the memory map that the workers are giving back meanwhile.  It
// ends once it has removed what it was given, or once it is told that
// nothing will come (`release_removals`), so that it is not left waiting
// for the rest of the program.
struct Remover {
    std::mutex mutex;
    std::condition_variable work, idle;
    std::deque<std::vector<std::string>> queue;
    bool started = false;  // a thread was made, and not yet joined
    bool done = false;     // it has ended, or is about to
    bool released = false, ending = false;
    pthread_t thread{};
    pid_t pid = 0;  // the process the thread belongs to

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [&] { return ending || released || !queue.empty(); });
        while (!queue.empty()) {
            std::vector<std::string> paths = std::move(queue.front());
            queue.pop_front();
            lock.unlock();
            for (const std::string &path : paths) unlink(path.c_str());
            lock.lock();
        }
        done = true;
        idle.notify_all();
    }

    // Under the lock: whether this process has a thread that takes work.
    bool alive() const { return started && !done && pid == getpid(); }

    // Under the lock: the ended thread joined, if this process has one.
    void join_ended() {
        if (started && done && pid == getpid()) {
            pthread_join(thread, nullptr);
            started = false;
        }
    }

    // Under the lock: a thread that takes work, if one can be had.
    bool start() {
        if (alive()) return true;
        join_ended();
        if (pid != getpid()) started = false;  // a parent's thread, not this process's
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return false;
        // A small stack, which unlink() is content with: under a limit on
        // the address space, the room goes to the run's own work.
        pthread_attr_setstacksize(&attributes, kStack);
        done = released = false;
        // Signals belong to the main thread: the remover runs with all blocked.
        const SignalsBlocked blocked;
        const auto body = [](void *remover) -> void * {
            static_cast<Remover *>(remover)->run();
            return nullptr;
        };
        started = pthread_create(&thread, &attributes, body, this) == 0;
        pthread_attr_destroy(&attributes);
        if (started) pid = getpid();
        return started;
    }
};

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
    if (!r.started || r.pid != getpid()) return 0;
    r.ending = true;
    r.work.notify_all();
    lock.unlock();
    pthread_join(r.thread, nullptr);
    lock.lock();
    r.started = false;
    return 0;
}

}  // namespace

void prepare_removals() {
    Remover &r = remover();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.ending) return;
    exit_path_add(ExitStep::removals, end_removals);
    r.start();
}

void release_removals() {
    Remover &r = remover();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.alive() || !r.queue.empty()) return;
    r.released = true;
    r.work.notify_all();
}

void remove_later(std::vector<std::string> paths) {
    if (paths.empty()) return;
    Remover &r = remover();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.ending) {
            exit_path_add(ExitStep::removals, end_removals);
            if (r.start()) {
                try {
                    r.queue.push_back(paths);
                    r.work.notify_all();
                    return;
                } catch (const std::bad_alloc &) {
                }
            }
        }
    }
    for (const std::string &path : paths) unlink(path.c_str());
}

void wait_for_removals() {
    Remover &r = remover();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.alive()) return;
    r.idle.wait(lock, [&] { return r.done; });
}
