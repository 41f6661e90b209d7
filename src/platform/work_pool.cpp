#include "platform/work_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/address_reserve.h"
#include "platform/exit_path.h"
#include "platform/signal_block.h"

namespace {

// Pieces of work the calling thread is in (a worker's, or a helper's):
// such a thread looks for work again once its piece ends.
thread_local int pieces_in_hand = 0;

// The nudges of this thread, which only its own sources see: the other
// workers are not sent back to the pool for work that this one will take.
thread_local uint64_t nudges = 0;

struct Entry {
    WorkSource *source;
    int rank;
    int inside = 0;        // threads in its run_one
    bool removed = false;  // no thread may enter any more
};

}  // namespace

struct WorkPool::Impl {
    std::mutex mutex;
    std::condition_variable work;     // idle workers wait here for an offer
    std::condition_variable parked;   // workers beyond the limit wait here
    std::condition_variable helpers;  // threads in help_or_wait wait here
    std::condition_variable left;  // `remove` waits here for the threads inside
    // In rank order; an entry lives as long as a thread holds it.
    std::vector<std::shared_ptr<Entry>> entries;
    // Counts offers, so that none is missed between a look and a wait;
    // written under the mutex, read anywhere.
    std::atomic<uint64_t> offers{0};
    // Counts the offers that busy workers look again for (`offers()`): all
    // but those of one piece made from within a piece, whose thread looks
    // again itself as its piece ends.  A thread helping from within a piece
    // of its own looks again for every offer.  Written under the mutex.
    std::atomic<uint64_t> recalls{0};
    std::atomic<int> allowed{0};  // written under the mutex, read anywhere
    std::atomic<int> alive{0};    // workers that have not ended
    int working = 0;              // workers in a piece
    bool shutting_down = false;
    bool winding_down = false;
    std::atomic<bool> stopped{false};  // by the exit path
    std::vector<std::shared_ptr<void>> to_let_go;
    std::vector<std::thread> threads;

    // One piece of the most urgent entry ranked `max_rank` or better that has
    // one; `lock` is held on entry and on return.
    bool run_one(std::unique_lock<std::mutex> &lock, int max_rank) {
        for (std::size_t k = 0; k < entries.size() && entries[k]->rank <= max_rank; ++k) {
            const std::shared_ptr<Entry> entry = entries[k];
            ++entry->inside;
            lock.unlock();
            ++pieces_in_hand;
            const bool ran = entry->source->run_one();
            --pieces_in_hand;
            lock.lock();
            if (--entry->inside == 0 && entry->removed) left.notify_all();
            if (ran) return true;
            // The list may have changed meanwhile: look again from where this
            // entry stands now, or from the top when it is gone.
            const auto at = std::find(entries.begin(), entries.end(), entry);
            k = at == entries.end() ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(at - entries.begin());
        }
        return false;
    }

    void run_worker(int index) {
        std::unique_lock<std::mutex> lock(mutex);
        while (!shutting_down) {
            if (index >= allowed) {
                parked.wait(lock);
                continue;
            }
            const uint64_t seen = offers.load();
            ++working;
            bool ran = run_one(lock, work_rank::kAhead);
            if (!ran && !to_let_go.empty()) {
                std::shared_ptr<void> thing = std::move(to_let_go.back());
                to_let_go.pop_back();
                lock.unlock();
                thing.reset();
                lock.lock();
                ran = true;
            }
            if (--working == 0) left.notify_all();
            if (ran) continue;
            if (winding_down) break;
            work.wait(lock, [&] { return shutting_down || winding_down || offers != seen || index >= allowed; });
        }
        --alive;
    }

    // No worker takes work any more, and none is in a piece.
    void stop_workers() {
        std::unique_lock<std::mutex> lock(mutex);
        stopped = true;
        allowed = 0;
        helpers.notify_all();
        left.wait(lock, [&] { return working == 0; });
    }

    // An offer: one idle worker looks again, or all of them, and every
    // thread in help_or_wait.
    void announce(bool one) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++offers;
            if (!one || pieces_in_hand == 0) ++recalls;
        }
        if (one)
            work.notify_one();
        else
            work.notify_all();
        helpers.notify_all();
    }

    // Every thread that waits looks again.
    void wake_all() {
        work.notify_all();
        parked.notify_all();
        helpers.notify_all();
    }
};

namespace {

// The pools alive, which the exit path stops (exit_path.h).
std::mutex live_mutex;
std::vector<WorkPool::Impl *> live;

int stop_live_workers() {
    std::lock_guard<std::mutex> lock(live_mutex);
    for (WorkPool::Impl *pool : live) pool->stop_workers();
    return 0;
}

}  // namespace

WorkPool::WorkPool(int threads, std::size_t headroom) : impl_(new Impl), wanted_(threads > 1 ? threads : 0) {
    // Workers run with every signal blocked: signals are the main thread's.
    SignalsBlocked blocked;
    // The rest of the run's room, held back while the workers take their
    // stacks.
    const AddressReserve room(headroom);
    if (!room.ok() && wanted_ > 0) creation_error_ = ENOMEM;
    impl_->allowed = wanted_;
    for (int k = 0; k < wanted_ && room.ok(); ++k) {
        try {
            ++impl_->alive;
            impl_->threads.emplace_back([this, k] { impl_->run_worker(k); });
        } catch (const std::system_error &e) {
            --impl_->alive;
            creation_error_ = e.code().value() ? e.code().value() : EAGAIN;
            break;
        } catch (const std::bad_alloc &) {
            --impl_->alive;
            creation_error_ = ENOMEM;
            break;
        }
    }
    impl_->allowed = std::min(impl_->allowed.load(), static_cast<int>(impl_->threads.size()));
    std::lock_guard<std::mutex> lock(live_mutex);
    live.push_back(impl_.get());
    exit_path_add(ExitStep::workers, stop_live_workers);
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> lock(live_mutex);
        live.erase(std::find(live.begin(), live.end(), impl_.get()));
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->shutting_down = true;
    }
    impl_->wake_all();
    for (auto &t : impl_->threads) t.join();
    impl_->to_let_go.clear();
}

int WorkPool::threads_created() const { return static_cast<int>(impl_->threads.size()); }

uint64_t WorkPool::offers() const {
    // A thread that helps from within a piece of its own waits for
    // something, which may come with any offer.
    return (pieces_in_hand > 1 ? impl_->offers.load() : impl_->recalls.load()) + nudges;
}

bool WorkPool::stopping() const { return impl_->stopped.load(); }

int WorkPool::active_workers() const { return std::min(impl_->allowed.load(), impl_->alive.load()); }

void WorkPool::add(WorkSource &source, int rank) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        auto entry = std::make_shared<Entry>(Entry{&source, rank});
        auto &list = impl_->entries;
        const auto at = std::upper_bound(list.begin(), list.end(), rank,
                                         [](int r, const std::shared_ptr<Entry> &e) { return r < e->rank; });
        list.insert(at, std::move(entry));
        ++impl_->offers;
        ++impl_->recalls;
    }
    impl_->work.notify_all();
    impl_->helpers.notify_all();
}

void WorkPool::remove(WorkSource &source) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    auto &list = impl_->entries;
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const std::shared_ptr<Entry> &e) { return e->source == &source; });
    if (at == list.end()) return;
    const std::shared_ptr<Entry> entry = *at;
    entry->removed = true;
    list.erase(at);
    impl_->left.wait(lock, [&] { return entry->inside == 0; });
}

void WorkPool::offer() { impl_->announce(false); }

void WorkPool::offer_one() { impl_->announce(true); }

void WorkPool::nudge() { ++nudges; }

bool WorkPool::help(int max_rank) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->run_one(lock, max_rank);
}

bool WorkPool::help_or_wait(int max_rank, int longest_ms) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    const uint64_t seen = impl_->offers.load();
    if (impl_->run_one(lock, max_rank)) return true;
    impl_->helpers.wait_for(lock, std::chrono::milliseconds(longest_ms), [&] {
        return impl_->offers != seen || impl_->shutting_down || impl_->stopped;
    });
    return false;
}

void WorkPool::let_go(std::shared_ptr<void> thing) {
    if (active_workers() == 0) return;  // `thing` goes here and now
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->to_let_go.push_back(std::move(thing));
        ++impl_->offers;
    }
    impl_->work.notify_one();
}

void WorkPool::wind_down() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->winding_down = true;
    }
    impl_->wake_all();
}

void WorkPool::limit(int workers) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->allowed = std::max(0, std::min(workers, static_cast<int>(impl_->threads.size())));
    }
    impl_->wake_all();
}
