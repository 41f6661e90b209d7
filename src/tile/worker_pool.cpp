#include "tile/worker_pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <cerrno>

#include "platform/address_reserve.h"
#include "platform/signal_block.h"

namespace {

// See the constructor.
constexpr std::size_t kHeadroom = std::size_t{32} << 20;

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

bool unclaimed(const LineBatch &b) { return !b.cancelled.load() && b.next.load() < b.lines; }

bool same_plan(const LineBatch &a, const LineBatch &b) {
    return a.tile.number == b.tile.number && a.tile.dr == b.tile.dr && a.tile.fr == b.tile.fr &&
           a.tile.di == b.tile.di && a.tile.fi == b.tile.fi && a.width == b.width && a.height == b.height &&
           a.first_line == b.first_line && a.first_column == b.first_column && a.lines == b.lines;
}

}  // namespace

void LineBatch::allocate() {
    row_bytes = (width + 7) / 8;
    bits.assign(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(lines), 0);
    ready.reset(new std::atomic<bool>[static_cast<std::size_t>(lines)]);
    for (int32_t line = 0; line < lines; ++line) ready[line].store(false, std::memory_order_relaxed);
}

struct WorkerPool::Impl {
    LineKernel kernel;
    KernelStats *target;
    std::mutex mutex;
    std::condition_variable work;  // workers wait here for lines to take
    std::condition_variable done;  // the walk waits here for a line
    std::shared_ptr<LineBatch> current, prefetched;
    bool shutting_down = false;
    std::vector<std::thread> threads;
    KernelStats stats;  // the workers' counts are added as they end

    Impl(LineKernel k, KernelStats *s) : kernel(k), target(s) {}

    void run_worker() {
        KernelStats mine;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return shutting_down || (current && unclaimed(*current)); });
            if (shutting_down) break;
            const std::shared_ptr<LineBatch> batch = current;
            lock.unlock();
            for (;;) {
                if (batch->cancelled.load(std::memory_order_relaxed)) break;
                const int32_t line = batch->next.fetch_add(1);
                if (line >= batch->lines) break;
                compute_line(*batch, line, kernel, mine);
                batch->ready[line].store(true, std::memory_order_release);
                std::lock_guard<std::mutex> notify(mutex);
                done.notify_all();
            }
            lock.lock();
        }
        stats.points += mine.points;
        stats.fallbacks += mine.fallbacks;
    }
};

WorkerPool::WorkerPool(int threads, LineKernel kernel, KernelStats *stats)
    : impl_(new Impl(kernel, stats)), wanted_(threads > 1 ? threads : 0) {
    // Workers run with every signal blocked: signals are the main thread's.
    SignalsBlocked blocked;
    // Room for what a run needs besides its workers (a page's lines and the
    // next one's, the page's rows and buffers, the printed poster's page and
    // preview), held back while the workers take their stacks.
    const AddressReserve headroom(kHeadroom);
    if (!headroom.ok() && wanted_ > 0) creation_error_ = ENOMEM;
    for (int k = 0; k < wanted_ && headroom.ok(); ++k) {
        try {
            impl_->threads.emplace_back([this] { impl_->run_worker(); });
        } catch (const std::system_error &e) {
            creation_error_ = e.code().value() ? e.code().value() : EAGAIN;
            break;
        } catch (const std::bad_alloc &) {
            creation_error_ = ENOMEM;
            break;
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->shutting_down = true;
        if (impl_->current) impl_->current->cancelled = true;
    }
    impl_->work.notify_all();
    for (auto &t : impl_->threads) t.join();
    if (impl_->target) {
        impl_->target->points += impl_->stats.points;
        impl_->target->fallbacks += impl_->stats.fallbacks;
    }
}

int WorkerPool::threads_created() const { return static_cast<int>(impl_->threads.size()); }

bool WorkerPool::has_workers() const { return !impl_->threads.empty(); }

void WorkerPool::start(const std::shared_ptr<LineBatch> &batch) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->current && impl_->current != batch) impl_->current->cancelled = true;
        impl_->current = batch;
    }
    impl_->work.notify_all();
}

void WorkerPool::cancel(const std::shared_ptr<LineBatch> &batch) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    batch->cancelled = true;
    if (impl_->current == batch) impl_->current.reset();
}

bool WorkerPool::wait(LineBatch &batch, int32_t line, bool (*give_up)()) {
    if (!has_workers()) {
        compute_line(batch, line, impl_->kernel, impl_->stats);
        return true;
    }
    if (batch.ready[line].load(std::memory_order_acquire)) return true;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    while (!batch.ready[line].load(std::memory_order_acquire)) {
        if (give_up && give_up()) return false;
        impl_->done.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

void WorkerPool::prefetch(const std::shared_ptr<LineBatch> &batch) {
    if (!has_workers()) return;
    drop_prefetched();
    impl_->prefetched = batch;
    start(batch);
}

std::shared_ptr<LineBatch> WorkerPool::take_prefetched(const LineBatch &wanted) {
    std::shared_ptr<LineBatch> batch = std::move(impl_->prefetched);
    impl_->prefetched.reset();
    if (batch && same_plan(*batch, wanted)) return batch;
    if (batch) cancel(batch);
    return nullptr;
}

void WorkerPool::drop_prefetched() {
    if (impl_->prefetched) cancel(impl_->prefetched);
    impl_->prefetched.reset();
}
