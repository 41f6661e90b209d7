// The lines of a tile as work for the run's pool (platform/work_pool.h).
//
// A line batch holds the start points of some lines of one tile and room for
// their packed bits.  The walk's batch (`start`) is work the walk waits for:
// each worker takes the next line nobody has taken, computes its bits with
// the kernel and marks it ready; `wait` returns once a line is ready.
// Batches may also be computed ahead (`prefetch`, in the order given) for
// walks that have not begun, by workers that have nothing more urgent to
// do, and handed over when the next walk asks for the same lines
// (`take_prefetched`).  Starting another batch, or cancelling one, leaves
// its untaken lines alone.
//
// The lines know nothing of files, the console or the keyboard: whoever
// waits says when to give up.  Without workers (one thread) `wait` computes
// the line itself, so the bits are the same for every thread count.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <condition_variable>
#include <vector>

#include "platform/work_pool.h"
#include "solver/pixel_kernel.h"
#include "tile/plan.h"

// Where a walk starts and how many lines it takes: a tile, the job's size
// and its position on it.
struct LinePlan {
    TileWindow tile;
    int32_t width = 0;         // samples per full line: the job's maxx
    int32_t height = 0;        // the job's lines (maxy), which set the step between them
    int32_t first_line = 0;    // the job's line of line 0: nexty
    int32_t first_column = 0;  // column of line 0's first sample: nextx
    int32_t lines = 0;         // lines in the batch, up to the job's lastline

    bool operator==(const LinePlan &other) const;
};

// Memory that comes as it is, not cleared: a batch's bits are each written
// before they are read, and the pages of a new batch are then first touched
// by the workers that compute its lines rather than cleared by the thread
// that plans it.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnclearedAllocator<U>;
    };
    template <class U>
    void construct(U *at) noexcept {
        ::new (static_cast<void *>(at)) U;
    }
    template <class U, class... Args>
    void construct(U *at, Args &&...args) {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};

// The lines a walk still needs, as its job stood when they were planned.
// Line 0 is the line the job resumes on; it may start at a column > 0.
struct LineBatch : LinePlan {
    std::vector<float> xs_full;    // real parts of a full line
    std::vector<float> xs_first;   // real parts of line 0 when first_column > 0
    std::vector<float> ys;         // imaginary part of each line
    int32_t row_bytes = 0;         // packed bits of one line
    std::vector<uint8_t, UnclearedAllocator<uint8_t>> bits;  // line after line, bit 7 first

    const float *xs(int32_t line) const { return line == 0 && first_column > 0 ? xs_first.data() : xs_full.data(); }
    int32_t count(int32_t line) const { return line == 0 ? width - first_column : width; }
    const uint8_t *row(int32_t line) const { return bits.data() + static_cast<std::size_t>(line) * row_bytes; }
    uint8_t *row(int32_t line) { return bits.data() + static_cast<std::size_t>(line) * row_bytes; }

    // Sizes the bit rows and the ready flags once `lines` and `width` are
    // set, and makes every line untaken; the memory of an earlier plan is
    // reused.  May throw std::bad_alloc.
    void allocate();

    // Takes the first line nobody has taken, or the last one; -1 when
    // every line is taken.
    int32_t take_first();
    int32_t take_last();
    bool all_taken() const;

    // Whether the workers take lines from both ends at once, for a stage
    // that wants the last lines early (`take_last` four times for each
    // `take_first`: see LineWork::Slot::run_one);
    // the pool is then nudged every few lines (work_pool.h), for that stage to look.
    std::atomic<bool> from_both_ends{false};
    std::atomic<int32_t> computed{0};  // lines computed

    // Shared between the workers and the walk.
    std::unique_ptr<std::atomic<bool>[]> ready;
    int32_t ready_room = 0;  // flags allocated
    // Lines first to end - 1 are untaken: first in the low half, end in the
    // high one, so that both ends are taken in one step.
    std::atomic<uint64_t> untaken{0};
    std::atomic<bool> cancelled{false};
};

class LineWork {
public:
    // Lines computed on `pool`'s workers with `kernel`; the kernel's counts
    // of every line are added to `*stats` (when not null) once this ends.
    LineWork(WorkPool &pool, LineKernel kernel, KernelStats *stats);
    ~LineWork();
    LineWork(const LineWork &) = delete;
    LineWork &operator=(const LineWork &) = delete;

    bool has_workers() const { return pool_.has_workers(); }

    // Makes `batch` the walk's: its lines are the urgent ones.
    void start(const std::shared_ptr<LineBatch> &batch);

    // Stops handing out lines of `batch`.
    void cancel(const std::shared_ptr<LineBatch> &batch);

    // Waits until `line` of `batch` is computed; false when `give_up` (may be
    // null: never) said so first.  Without workers it computes the line.
    bool wait(LineBatch &batch, int32_t line, bool (*give_up)());

    // Starts computing `batch` for a walk still to come, after the batches
    // prefetched before it, in the time the workers have left.  Nothing
    // happens without workers.
    void prefetch(const std::shared_ptr<LineBatch> &batch);

    // The prefetched batch planned as `plan`, or null.
    std::shared_ptr<LineBatch> prefetched(const LinePlan &plan);

    // The first prefetched batch when it was planned as `wanted`; otherwise
    // null, and every prefetched batch is cancelled: the walks go otherwise.
    std::shared_ptr<LineBatch> take_prefetched(const LinePlan &wanted);

    // Drops every prefetched batch.
    void drop_prefetched();

private:
    // The lines of one slot (the walk's batch, or those computed ahead, the
    // first first) as a source of the pool.
    class Slot : public WorkSource {
    public:
        explicit Slot(LineWork &owner) : owner_(owner) {}
        bool run_one() override;
        std::deque<std::shared_ptr<LineBatch>> batches;  // guarded by the owner's mutex
        // Whether a batch may have lines untaken: looked at without the lock
        // by every worker after every piece; set under the lock as batches
        // come, cleared under it by a look that found none.
        std::atomic<bool> may_have_lines{false};

    private:
        LineWork &owner_;
    };

    void compute(LineBatch &batch, int32_t line, KernelStats &stats);
    void add(const KernelStats &stats);

    WorkPool &pool_;
    LineKernel kernel_;
    KernelStats *target_;
    std::mutex mutex_;
    std::condition_variable done_;  // the walk waits here for a line
    std::atomic<const std::atomic<bool> *> awaited_{nullptr};  // the ready flag it waits for
    // The kernel's counts so far, added to without a lock after every piece.
    std::atomic<uint64_t> points_{0}, fallbacks_{0};
    Slot walk_{*this}, ahead_{*this};
};
