// The worker threads of a run, and the work that every stage hands them.
//
// A stage offers its work through a source (WorkSource), added to the pool
// with a rank: a worker always takes its next piece from the most urgent
// source that has one, and looks again from the top after every piece, so
// that work offered as urgent waits at most for the pieces in hand.  The
// pool knows nothing of what the work is; the ranks below say how the
// stages of a run stand to each other.
//
// Workers run with every signal blocked: signals are the main thread's.
// Workers that the system refuses to create are done without: the pool goes
// on with those it has, down to none (`threads_created`, `creation_error`).
// Without workers nothing runs unless a thread helps (`help`): a stage then
// does its work itself, on the thread that offers it.  Under a limit on the
// address space the pool keeps room for the rest of the run: workers are
// created only while `headroom` bytes stay free besides them.  `limit` lets
// fewer of them take work from then on, down to none, for a stage that runs
// short of memory.
//
// What is no longer needed can be let go of on a worker (`let_go`), where
// the time it takes to give back memory costs the run nothing; and once a
// run has no more work for them, the workers may end while it writes its
// last files (`wind_down`).  Destroying the pool lets each worker end the
// piece in hand, lets go of what it was handed, then joins them; every
// source must have been removed by then.
#pragma once

#include <cstddef>
#include <memory>

class WorkSource {
public:
    // Claims one piece of this source's work and does it on the calling
    // thread; false at once when there is none to claim.  Several threads
    // call it at the same time: claiming is the source's business.  Must not
    // throw.  A source of many small pieces may go on with the next ones in
    // the same call as long as nothing is offered meanwhile (`offers`).
    virtual bool run_one() = 0;

protected:
    ~WorkSource() = default;
};

// The ranks of a run's sources, most urgent first.
namespace work_rank {
// Work that goes piece after piece, one at a time, and that the end of the
// run waits for: each piece is taken as soon as it can be.
constexpr int kInOrder = 0;
// The pieces of data that are complete and held in memory until they are
// done with: the sooner they are done, the less is held.
constexpr int kHeld = 1;
// Pieces that a thread of the run is waiting for.
constexpr int kAwaited = 2;
// Pieces computed ahead of any need.
constexpr int kAhead = 3;
}  // namespace work_rank

class WorkPool {
public:
    // Room kept free under an address-space limit by default: what a run
    // needs besides its workers (a page's lines and the next one's, the
    // page's rows and buffers, the printed poster's pages and preview).
    static constexpr std::size_t kHeadroom = std::size_t{32} << 20;

    // `threads` > 1 starts that many workers; 1 or fewer starts none.
    explicit WorkPool(int threads, std::size_t headroom = kHeadroom);
    ~WorkPool();
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    int threads_wanted() const { return wanted_; }
    int threads_created() const;
    int creation_error() const { return creation_error_; }  // errno of the first refusal, or 0
    bool has_workers() const { return threads_created() > 0; }
    // Workers that take work now (see `limit`).
    int active_workers() const;
    // The program is ending (exit_path.h): the pieces in hand are waited
    // for, so a piece that waits for other work must give up instead.
    bool stopping() const;

    // Adds `source` at `rank` (work_rank); it stays until `remove`.
    void add(WorkSource &source, int rank);
    // Once it returns, no thread is in `source.run_one()` or will enter it.
    void remove(WorkSource &source);

    // A source has new work: idle workers look again, and busy ones after
    // the piece in hand.
    void offer();
    // The same for work that one thread takes at a time (the next piece of
    // something done in order, a file's next step): one idle worker looks
    // again, and every thread in help_or_wait, rather than every worker
    // waking to find nothing.  Offered from within a piece, it leaves the
    // busy workers to theirs (the thread of that piece looks again as the
    // piece ends), but for those that help from within a piece of their own,
    // which wait for something.
    void offer_one();
    // The calling thread looks again after the piece in hand; the other
    // busy workers go on with theirs and idle ones sleep on: for work that
    // may have become ready as a busy worker ended a piece, which that
    // worker is the one to take.
    void nudge();
    // How many offers there have been, with the calling thread's nudges:
    // one that changes tells a source to let its worker look again.
    uint64_t offers() const;

    // Runs one piece of the most urgent source ranked `max_rank` or more
    // urgent, on the calling thread; false when none had a piece.
    bool help(int max_rank);
    // The same, but when none had a piece, waits until work is offered, the
    // program is ending, or `longest_ms` have passed, then returns false:
    // for a thread that waits for something that comes with an offer.
    bool help_or_wait(int max_rank, int longest_ms);

    // From now on, at most `workers` workers take work (the others wait);
    // never more than were created.
    void limit(int workers);

    // Lets go of `thing` on a worker, after the work of every source; at once
    // without workers.
    void let_go(std::shared_ptr<void> thing);

    // No more work will be offered that the workers must do: each ends once
    // the sources have nothing for it and nothing is left to let go of.
    // Work offered afterwards is done by whoever helps.
    void wind_down();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int wanted_ = 0;
    int creation_error_ = 0;
};
