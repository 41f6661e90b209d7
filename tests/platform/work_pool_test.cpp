#include "platform/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

// `pieces` pieces of work, each noted in `log` (when given) by its name.
class Counted : public WorkSource {
public:
    Counted(char name, int pieces, std::string *log = nullptr) : name_(name), left_(pieces), log_(log) {}
    bool run_one() override {
        if (left_.fetch_sub(1) <= 0) {
            left_.fetch_add(1);
            return false;
        }
        if (log_) *log_ += name_;
        done.fetch_add(1);
        return true;
    }
    void more(int pieces) { left_.fetch_add(pieces); }
    std::atomic<int> done{0};

private:
    char name_;
    std::atomic<int> left_;
    std::string *log_;
};

bool eventually(const std::function<bool()> &condition) {
    for (int k = 0; k < 2000; ++k) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// Without workers nothing runs but what a thread helps with: the most urgent
// source first, and nothing ranked past what the helper takes.
TEST(work_pool_test, help_takes_the_most_urgent_piece) {
    WorkPool pool(1);
    EXPECT_FALSE(pool.has_workers());
    EXPECT_EQ(pool.active_workers(), 0);
    std::string log;
    Counted ahead('c', 2, &log), held('b', 1, &log), in_order('a', 2, &log);
    pool.add(ahead, work_rank::kAhead);
    pool.add(held, work_rank::kHeld);
    pool.add(in_order, work_rank::kInOrder);
    while (pool.help(work_rank::kAwaited)) {
    }
    EXPECT_EQ(log, "aab");
    while (pool.help(work_rank::kAhead)) {
    }
    EXPECT_EQ(log, "aabcc");
    pool.remove(ahead);
    pool.remove(held);
    pool.remove(in_order);
}

// Work offered in bursts to idle workers is all done, each piece once, from
// every source, and the workers leave signals to the main thread.
TEST(work_pool_test, workers_do_every_piece_offered) {
    WorkPool pool(4);
    ASSERT_EQ(pool.threads_created(), 4);
    Counted a('a', 0), b('b', 0);
    pool.add(a, work_rank::kAwaited);
    pool.add(b, work_rank::kAhead);
    for (int burst = 1; burst <= 50; ++burst) {
        a.more(3);
        b.more(2);
        pool.offer();
        ASSERT_TRUE(eventually([&] { return a.done == 3 * burst && b.done == 2 * burst; })) << "burst " << burst;
    }

    struct Mask : WorkSource {
        std::atomic<int> seen{0}, blocked{0};
        bool run_one() override {
            if (seen.load() >= 4) return false;
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            if (sigismember(&mask, SIGTERM) && sigismember(&mask, SIGINT) && sigismember(&mask, SIGHUP))
                blocked.fetch_add(1);
            seen.fetch_add(1);
            return true;
        }
    } mask;
    pool.add(mask, work_rank::kHeld);
    ASSERT_TRUE(eventually([&] { return mask.seen >= 4; }));
    EXPECT_EQ(mask.blocked.load(), mask.seen.load());
    pool.remove(mask);
    pool.remove(a);
    pool.remove(b);
}

// `remove` returns only once the piece in hand is done, and no piece starts
// after it.
TEST(work_pool_test, remove_waits_for_the_piece_in_hand) {
    WorkPool pool(2);
    struct Blocking : WorkSource {
        std::mutex m;
        std::condition_variable cv;
        bool inside = false, release = false;
        std::atomic<int> calls{0};
        bool run_one() override {
            calls.fetch_add(1);
            std::unique_lock<std::mutex> lock(m);
            if (inside) return false;
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            return false;
        }
    } blocking;
    pool.add(blocking, work_rank::kHeld);
    {
        std::unique_lock<std::mutex> lock(blocking.m);
        blocking.cv.wait(lock, [&] { return blocking.inside; });
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        pool.remove(blocking);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard<std::mutex> lock(blocking.m);
        blocking.release = true;
    }
    blocking.cv.notify_all();
    remover.join();
    EXPECT_TRUE(removed.load());
    const int calls = blocking.calls.load();
    pool.offer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(blocking.calls.load(), calls);
}

// Busy workers, each in a long piece that ends only when `offers` changes
// for its thread, look again only for what calls on them: an offer made
// from outside a piece, an offer to every worker, and their own nudge;
// not an offer of one piece made from within a piece (that thread takes it
// once its piece ends) nor another thread's nudge.  A worker that helps
// from within a piece of its own (it waits for something) looks again for
// every offer.
TEST(work_pool_test, busy_workers_look_again_only_when_called_on) {
    struct Busy : WorkSource {
        WorkPool *pool = nullptr;
        std::atomic<bool> stop{false};
        std::atomic<int> inside{0}, recalled{0};
        std::function<void()> action;  // done once, from within a piece, when `act`
        std::atomic<bool> act{false};
        bool run_one() override {
            if (stop) return false;
            inside.fetch_add(1);
            const uint64_t seen = pool->offers();
            bool called = false;
            while (!stop && !called) {
                if (act.exchange(false)) action();
                called = pool->offers() != seen;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (called) recalled.fetch_add(1);
            inside.fetch_sub(1);
            return true;
        }
    };
    // One piece, whose worker helps with the busy pieces until told to stop.
    struct Helping : WorkSource {
        WorkPool *pool = nullptr;
        Busy *busy = nullptr;
        std::atomic<bool> taken{false};
        bool run_one() override {
            if (taken.exchange(true)) return false;
            while (!busy->stop)
                if (!pool->help(work_rank::kAhead)) std::this_thread::yield();
            return true;
        }
    };
    const struct {
        const char *what;
        bool from_within;
        bool one_helps;  // one of the three busy pieces is a helper's
        int recalled;    // of the three
    } cases[] = {
        {"offer_one", false, false, 3}, {"offer_one", true, false, 0}, {"offer", true, false, 3},
        {"nudge", true, false, 1},      {"offer_one", true, true, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.from_within ? " from within a piece" : " from outside") +
                     (c.one_helps ? ", one helping" : ""));
        WorkPool pool(3);
        ASSERT_EQ(pool.threads_created(), 3);
        Busy busy;
        busy.pool = &pool;
        Helping helping;
        helping.pool = &pool;
        helping.busy = &busy;
        if (c.one_helps) pool.add(helping, work_rank::kInOrder);
        const std::string what = c.what;
        busy.action = [&pool, what] {
            if (what == "offer_one") pool.offer_one();
            if (what == "offer") pool.offer();
            if (what == "nudge") pool.nudge();
        };
        pool.add(busy, work_rank::kAhead);
        ASSERT_TRUE(eventually([&] { return busy.inside == 3; }));
        if (c.from_within)
            busy.act = true;
        else
            busy.action();
        if (c.recalled > 0) EXPECT_TRUE(eventually([&] { return busy.recalled >= c.recalled; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(busy.recalled.load(), c.recalled);
        busy.stop = true;
        pool.remove(busy);
        if (c.one_helps) pool.remove(helping);
    }
}

// Limited to no worker, the pool runs nothing by itself, and a helper still
// can; given its workers back, they take the rest.
TEST(work_pool_test, limit_to_no_worker) {
    WorkPool pool(3);
    pool.limit(0);
    EXPECT_EQ(pool.active_workers(), 0);
    Counted work('w', 10);
    pool.add(work, work_rank::kHeld);
    pool.offer();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(work.done.load(), 0);
    EXPECT_TRUE(pool.help(work_rank::kHeld));
    EXPECT_EQ(work.done.load(), 1);
    pool.limit(99);
    EXPECT_EQ(pool.active_workers(), 3);
    EXPECT_TRUE(eventually([&] { return work.done == 10; }));
    pool.remove(work);
}

// A run that exits while a worker is in a piece of work lets it finish the
// piece first, and no worker takes another.
TEST(work_pool_test, exit_waits_for_the_pieces_in_hand) {
    EXPECT_EXIT(
        {
            // As a run's pool: exit() does not destroy it.
            WorkPool &pool = *new WorkPool(2);
            struct Slow : WorkSource {
                std::atomic<bool> started{false};
                std::atomic<int> taken{0};
                bool run_one() override {
                    if (taken.fetch_add(1) > 0) return false;
                    started = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    std::fputs("piece done\n", stderr);
                    return true;
                }
            };
            static Slow slow;
            pool.add(slow, work_rank::kHeld);
            while (!slow.started) std::this_thread::yield();
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "^piece done\n$");
}

}  // namespace
