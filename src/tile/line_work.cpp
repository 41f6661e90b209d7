#include "tile/line_work.h"

#include <algorithm>
#include <chrono>

namespace {

void pack(const uint8_t *one_per_sample, int32_t count, uint8_t *packed) {
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const uint8_t *b = one_per_sample + k;
        *packed++ = static_cast<uint8_t>(b[0] << 7 | b[1] << 6 | b[2] << 5 | b[3] << 4 | b[4] << 3 | b[5] << 2 |
                                         b[6] << 1 | b[7]);
    }
    if (k < count) {
        uint8_t last = 0;
        for (int bit = 7; k < count; ++k, --bit) last = static_cast<uint8_t>(last | one_per_sample[k] << bit);
        *packed = last;
    }
}

// Samples the kernel classifies at a time: a whole line of a page (6656), so
// that an interleaved kernel fills and drains its lanes once a line; a
// multiple of 8, so that a longer line's stretches pack into whole bytes.
constexpr int32_t kStretch = 8192;

// A line in stretches through a buffer on the stack: computing never
// allocates, so a worker cannot run out of memory (an exception there would
// end the process).  The kernel's points are independent, so the bits are
// those of one call over the whole line.
void compute_line(LineBatch &b, int32_t line, LineKernel kernel, KernelStats &stats) {
    const int32_t count = b.count(line);
    const float *xs = b.xs(line);
    const float y = b.ys[static_cast<std::size_t>(line)];
    uint8_t *row = b.row(line);
    uint8_t one_per_sample[kStretch];
    for (int32_t done = 0; done < count; done += kStretch) {
        const int32_t n = count - done < kStretch ? count - done : kStretch;
        kernel(xs + done, y, n, one_per_sample, &stats);
        pack(one_per_sample, n, row + done / 8);
    }
}

}  // namespace

bool LinePlan::operator==(const LinePlan &o) const {
    return tile.number == o.tile.number && tile.dr == o.tile.dr && tile.fr == o.tile.fr && tile.di == o.tile.di &&
           tile.fi == o.tile.fi && width == o.width && height == o.height && first_line == o.first_line &&
           first_column == o.first_column && lines == o.lines;
}

void LineBatch::allocate() {
    row_bytes = (width + 7) / 8;
    // Every line's bits are written before they are read: memory is taken
    // as it comes, an earlier batch's included.
    bits.resize(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(lines));
    if (ready_room < lines) {
        ready.reset(new std::atomic<bool>[static_cast<std::size_t>(lines)]);
        ready_room = lines;
    }
    for (int32_t line = 0; line < lines; ++line) ready[line].store(false, std::memory_order_relaxed);
    untaken.store(static_cast<uint64_t>(static_cast<uint32_t>(lines)) << 32, std::memory_order_relaxed);
    cancelled.store(false, std::memory_order_relaxed);
    from_both_ends.store(false, std::memory_order_relaxed);
    computed.store(0, std::memory_order_relaxed);
}

bool LineBatch::all_taken() const {
    const uint64_t now = untaken.load();
    return static_cast<uint32_t>(now) >= static_cast<uint32_t>(now >> 32);
}

int32_t LineBatch::take_first() {
    uint64_t now = untaken.load();
    for (;;) {
        const uint32_t first = static_cast<uint32_t>(now), end = static_cast<uint32_t>(now >> 32);
        if (first >= end) return -1;
        if (untaken.compare_exchange_weak(now, now + 1)) return static_cast<int32_t>(first);
    }
}

int32_t LineBatch::take_last() {
    uint64_t now = untaken.load();
    for (;;) {
        const uint32_t first = static_cast<uint32_t>(now), end = static_cast<uint32_t>(now >> 32);
        if (first >= end) return -1;
        if (untaken.compare_exchange_weak(now, now - (uint64_t{1} << 32))) return static_cast<int32_t>(end - 1);
    }
}

LineWork::LineWork(WorkPool &pool, LineKernel kernel, KernelStats *stats)
    : pool_(pool), kernel_(kernel), target_(stats) {
    pool_.add(walk_, work_rank::kAwaited);
    pool_.add(ahead_, work_rank::kAhead);
}

LineWork::~LineWork() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot *slot : {&walk_, &ahead_})
            for (const auto &batch : slot->batches) batch->cancelled = true;
    }
    pool_.remove(walk_);
    pool_.remove(ahead_);
    if (target_) {
        target_->points += points_.load();
        target_->fallbacks += fallbacks_.load();
    }
}

// Line after line of the slot's first batch that has any left, until it has
// none left, it is cancelled or the pool is offered other work.
bool LineWork::Slot::run_one() {
    if (!may_have_lines.load(std::memory_order_relaxed)) return false;
    std::shared_ptr<LineBatch> b;
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        for (const auto &batch : batches)
            if (!batch->cancelled.load(std::memory_order_relaxed) && !batch->all_taken()) {
                b = batch;
                break;
            }
        if (!b) may_have_lines = false;
    }
    const uint64_t offers = owner_.pool_.offers();
    KernelStats mine;
    bool ran = false;
    // When both ends are taken, four lines from the end for each one from
    // the start: the walk hands the lines over from the start, while the
    // stage that wants the last ones (the printed poster's preview, whose
    // rows are compressed one after another from the top of the page, which
    // the last lines make) can only go on from where the two ends have met.
    // Meeting four fifths of the way leaves that stage little to do after
    // the last line, and the walk not much more to hand over (on a 2 x 2
    // poster on 15 threads, the end came sooner than with two thirds).
    thread_local unsigned turn = 0;  // this worker's lines, to tell which end is next
    while (b && !b->cancelled.load(std::memory_order_relaxed)) {
        const bool last_end = b->from_both_ends.load(std::memory_order_relaxed) && ++turn % 5 != 0;
        const int32_t line = last_end ? b->take_last() : b->take_first();
        if (line < 0) break;
        owner_.compute(*b, line, mine);
        ran = true;
        if (owner_.pool_.offers() != offers) break;
    }
    if (ran) owner_.add(mine);
    return ran;
}

// Lines computed between two nudges of the pool, when another stage takes
// a batch's lines as they come: the worker that ends a line is the one to
// take what that line made ready, and idle workers are not woken for it.
constexpr int32_t kLinesBetweenNudges = 32;

void LineWork::compute(LineBatch &b, int32_t line, KernelStats &stats) {
    compute_line(b, line, kernel_, stats);
    b.ready[line].store(true);
    if (b.from_both_ends.load(std::memory_order_relaxed) && (b.computed.fetch_add(1) + 1) % kLinesBetweenNudges == 0)
        pool_.nudge();
    // Only the walk waits, and only for one line at a time.
    if (awaited_.load() == &b.ready[line]) {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.notify_all();
    }
}

void LineWork::add(const KernelStats &stats) {
    points_.fetch_add(stats.points, std::memory_order_relaxed);
    fallbacks_.fetch_add(stats.fallbacks, std::memory_order_relaxed);
}

void LineWork::start(const std::shared_ptr<LineBatch> &batch) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &walked : walk_.batches)
            if (walked != batch) walked->cancelled = true;
        walk_.batches.assign(1, batch);
        walk_.may_have_lines = true;
        auto &ahead = ahead_.batches;
        ahead.erase(std::remove(ahead.begin(), ahead.end(), batch), ahead.end());
    }
    pool_.offer();
}

void LineWork::cancel(const std::shared_ptr<LineBatch> &batch) {
    std::lock_guard<std::mutex> lock(mutex_);
    batch->cancelled = true;
    for (Slot *slot : {&walk_, &ahead_}) {
        auto &batches = slot->batches;
        batches.erase(std::remove(batches.begin(), batches.end(), batch), batches.end());
    }
}

bool LineWork::wait(LineBatch &batch, int32_t line, bool (*give_up)()) {
    for (;;) {
        if (batch.ready[line].load(std::memory_order_acquire)) return true;
        // With no worker to take them (none, or none left once the printed
        // poster ran short of memory: work_pool.h `limit`), the walk takes
        // the lines itself, in order, as a worker would: a line taken is
        // never computed twice.
        if (pool_.active_workers() == 0) {
            KernelStats mine;
            while (!batch.ready[line].load(std::memory_order_acquire)) {
                const int32_t next = batch.take_first();
                if (next < 0) break;
                compute(batch, next, mine);
            }
            add(mine);
            if (batch.ready[line].load(std::memory_order_acquire)) return true;
        }
        // The worker that makes the line ready notifies once it sees it
        // awaited; the flag is looked at again after saying so, so that no
        // notice is missed.
        awaited_.store(&batch.ready[line]);
        bool given_up = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!batch.ready[line].load()) {
                given_up = give_up && give_up();
                if (!given_up) done_.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
        awaited_.store(nullptr);
        if (given_up) return false;
    }
}

void LineWork::prefetch(const std::shared_ptr<LineBatch> &batch) {
    if (!has_workers()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ahead_.batches.push_back(batch);
        ahead_.may_have_lines = true;
    }
    pool_.offer();
}

std::shared_ptr<LineBatch> LineWork::prefetched(const LinePlan &plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &batch : ahead_.batches)
        if (static_cast<const LinePlan &>(*batch) == plan) return batch;
    return nullptr;
}

std::shared_ptr<LineBatch> LineWork::take_prefetched(const LinePlan &wanted) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto &ahead = ahead_.batches;
    if (!ahead.empty() && static_cast<const LinePlan &>(*ahead.front()) == wanted) {
        std::shared_ptr<LineBatch> batch = std::move(ahead.front());
        ahead.pop_front();
        return batch;
    }
    for (const auto &batch : ahead) batch->cancelled = true;
    ahead.clear();
    return nullptr;
}

void LineWork::drop_prefetched() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto &batch : ahead_.batches) batch->cancelled = true;
    ahead_.batches.clear();
}
