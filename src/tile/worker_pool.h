// The worker threads of a run and the lines they compute ahead of the walk.
//
// A line batch holds the start points of some lines of one tile and room for
// their packed bits.  The pool works on one batch at a time (`start`): each
// worker takes the next line nobody has taken, computes its bits with the
// kernel and marks it ready; `wait` returns once a line is ready.  Starting
// another batch, or cancelling this one, leaves its untaken lines alone.  A
// batch may also be computed ahead (`prefetch`) for a walk that has not begun
// and handed over when that walk asks for the same lines (`take_prefetched`).
//
// The pool knows nothing of files, the console or the keyboard: whoever waits
// says when to give up.  Without workers (one thread) `wait` computes the line
// itself, so the bits are the same for every thread count.
//
// Workers that the system refuses to create are done without: the pool goes
// on with those it has, down to none (`threads_created`, `creation_error`).
// Under a limit on the address space it keeps room for the rest of the run:
// workers are created only while 32 MiB stay free besides them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "solver/pixel_kernel.h"
#include "tile/plan.h"

// The lines a walk still needs, as its job stood when they were planned.
struct LineBatch {
    // What the batch was planned for: a tile, the job's size and its
    // position on it.  Line 0 is the line the job resumes on; it may start
    // at a column > 0.
    TileWindow tile;
    int32_t width = 0;             // samples per full line: the job's maxx
    int32_t height = 0;            // the job's lines (maxy), which set the step between them
    int32_t first_line = 0;        // the job's line of line 0: nexty
    int32_t first_column = 0;      // column of line 0's first sample: nextx
    int32_t lines = 0;             // lines in the batch, up to the job's lastline
    std::vector<float> xs_full;    // real parts of a full line
    std::vector<float> xs_first;   // real parts of line 0 when first_column > 0
    std::vector<float> ys;         // imaginary part of each line
    int32_t row_bytes = 0;         // packed bits of one line
    std::vector<uint8_t> bits;     // line after line, bit 7 first

    const float *xs(int32_t line) const { return line == 0 && first_column > 0 ? xs_first.data() : xs_full.data(); }
    int32_t count(int32_t line) const { return line == 0 ? width - first_column : width; }
    const uint8_t *row(int32_t line) const { return bits.data() + static_cast<std::size_t>(line) * row_bytes; }
    uint8_t *row(int32_t line) { return bits.data() + static_cast<std::size_t>(line) * row_bytes; }

    // Sizes the bit rows and the ready flags once `lines` and `width` are set.
    void allocate();

    // Shared between the workers and the walk.
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::atomic<int32_t> next{0};  // the next line a worker takes
    std::atomic<bool> cancelled{false};
};

class WorkerPool {
public:
    // `threads` > 1 starts that many workers; 1 or fewer starts none.  The
    // kernel's counts of every line computed are added to `*stats` (when not
    // null) once the pool ends.
    WorkerPool(int threads, LineKernel kernel, KernelStats *stats);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threads_wanted() const { return wanted_; }
    int threads_created() const;
    int creation_error() const { return creation_error_; }  // errno of the first refusal, or 0
    bool has_workers() const;

    // Makes `batch` the one the workers take lines from.
    void start(const std::shared_ptr<LineBatch> &batch);

    // Stops handing out lines of `batch`.
    void cancel(const std::shared_ptr<LineBatch> &batch);

    // Waits until `line` of `batch` is computed; false when `give_up` (may be
    // null: never) said so first.  Without workers it computes the line.
    bool wait(LineBatch &batch, int32_t line, bool (*give_up)());

    // Starts computing `batch` for a walk still to come.  Nothing happens
    // without workers.
    void prefetch(const std::shared_ptr<LineBatch> &batch);

    // The prefetched batch when it was planned for this tile and job
    // position; otherwise null, and a prefetched batch is cancelled.
    std::shared_ptr<LineBatch> take_prefetched(const LineBatch &wanted);

    // Drops a prefetched batch.
    void drop_prefetched();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    int wanted_ = 0;
    int creation_error_ = 0;
};
