#include "platform/late_removal.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exit_path.h"
#include "platform/signal_block.h"
#include "platform/temporary_files.h"

namespace {

constexpr std::size_t kStack = std::size_t{64} << 10;

// The thread that removes the files handed over, in order.  It may be
// started ahead of need (`prepare_removals`): a thread made at the end of a
// run waits for the memory map that the workers are giving back meanwhile.
// It ends once it has removed what it was given and nobody holds it, so
// that it is not left waiting for the rest of the program.
struct Remover {
    std::mutex mutex;
    std::condition_variable work, idle;
    std::deque<std::vector<std::string>> queue;
    bool started = false;  // a thread was made, and not yet joined
    bool done = false;     // it has ended, or is about to
    bool ending = false;
    int holds = 0;                     // prepare_removals not yet released
    uint64_t begun = 0, finished = 0;  // batches handed over, and removed
    pthread_t thread{};
    pid_t pid = 0;               // the process the thread belongs to
    Remover *parents = nullptr;  // in a child, its parent's, left alone

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return ending || holds == 0 || !queue.empty(); });
            while (!queue.empty()) {
                std::vector<std::string> paths = std::move(queue.front());
                queue.pop_front();
                lock.unlock();
                for (const std::string &path : paths) unlink(path.c_str());
                lock.lock();
                ++finished;
                idle.notify_all();
            }
            if (ending || holds == 0) break;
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
        done = false;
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

std::atomic<Remover *> the_remover{nullptr};

// In a child made by fork(), which has none of its parent's threads: the
// parent's remover may have been waiting on its conditions, or holding its
// lock, at the fork, and the child would wait on them for ever.  The child
// takes a remover of its own, with nothing to remove (its parent removes
// what it was given) and nobody holding it; the parent's is left alone.
void start_afresh_in_child() {
    Remover *const fresh = new (std::nothrow) Remover;
    if (fresh) {
        fresh->parents = the_remover.load();
        the_remover.store(fresh);
        return;
    }
    // Short of memory for it, the parent's is made over in place.
    Remover &r = *the_remover.load();
    new (&r.mutex) std::mutex;
    new (&r.work) std::condition_variable;
    new (&r.idle) std::condition_variable;
    r.queue.clear();
    r.started = r.done = r.ending = false;
    r.holds = 0;
    r.begun = r.finished = 0;
}

// Never destroyed: it outlives every exit handler.
Remover &remover() {
    static const bool made = [] {
        the_remover.store(new Remover);
        pthread_atfork(nullptr, nullptr, start_afresh_in_child);
        return true;
    }();
    (void)made;
    return *the_remover.load();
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
    ++r.holds;
    r.idle.notify_all();  // a release waiting for the thread to end lets it be
    r.start();
}

void release_removals() {
    Remover &r = remover();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (r.holds == 0 || --r.holds > 0) return;
    r.work.notify_all();
    // With nothing left to remove, the thread is gone on return, as if it
    // had never been made: a fork() that follows finds no other thread.
    // Unless another stage holds it meanwhile (a set of files opened on a
    // worker), which it then waits for.
    if (r.alive() && r.finished == r.begun) {
        r.idle.wait(lock, [&] { return r.done || r.holds > 0; });
        r.join_ended();
    }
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
                    ++r.begun;
                    r.work.notify_all();
                    return;
                } catch (const std::bad_alloc &) {
                }
            }
        }
    }
    for (const std::string &path : paths) unlink(path.c_str());
}

void remove_later_or_now(const std::string &path) {
    try {
        remove_later({path});
    } catch (const std::bad_alloc &) {
        unlink(path.c_str());
    }
}

int remove_soon(const std::string &path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        try {
            const std::string aside = temporary_name_for(path, fresh_suffix());
            // Never over a file standing under the temporary name.
            if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
                remove_later_or_now(aside);
                return 0;
            }
        } catch (const std::bad_alloc &) {
            break;
        }
        if (errno == ENOENT) return ENOENT;
        if (errno != EEXIST) break;  // a file system without such renames, say: at once
    }
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

std::string link_aside(const std::string &name) {
    struct stat st;
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_blocks == 0) return "";
    try {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string aside = temporary_name_for(name, fresh_suffix());
            if (link(name.c_str(), aside.c_str()) == 0) return aside;
            if (errno != EEXIST) break;
        }
    } catch (const std::bad_alloc &) {
    }
    return "";
}

void wait_for_removals() {
    Remover &r = remover();
    std::unique_lock<std::mutex> lock(r.mutex);
    if (!r.alive()) return;
    const uint64_t begun = r.begun;
    r.idle.wait(lock, [&] { return r.done || r.finished >= begun; });
}
