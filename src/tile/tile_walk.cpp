#include "tile/tile_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tile/tile_points.h"
#include "platform/keyboard.h"

namespace {

// Samples handed to the job between two looks at the keyboard; a multiple
// of 8, so that every stretch starts on a byte of the line's bits.
constexpr int32_t kChunk = 1024;

// Where a job stands: what its walk's start points depend on.
struct JobPosition {
    int32_t maxx, maxy, nextx, nexty, lastline;
    bool operator==(const JobPosition &o) const {
        return maxx == o.maxx && maxy == o.maxy && nextx == o.nextx && nexty == o.nexty && lastline == o.lastline;
    }
};

JobPosition position_of(const Image &image) {
    return {image.maxx, image.maxy, image.nextx, image.nexty, image.lastline};
}

// A new job of the tile, as the description file names it.
JobPosition fresh_job(const TileWindow &tile) { return {tile.LX, tile.LY, 0, 0, tile.LY - 1}; }

bool same_window(const TileWindow &a, const TileWindow &b) {
    return a.number == b.number && a.dr == b.dr && a.fr == b.fr && a.di == b.di && a.fi == b.fi;
}

// The lines still to walk and the bits computed for them.  Line 0 is the one
// the walk resumes on; it may start at a column other than 0.
struct WalkPlan {
    TileWindow tile;
    JobPosition job;
    int32_t first_column = 0;      // column of the first sample of line 0
    int32_t width = 0;             // samples per full line (maxx)
    int32_t lines = 0;             // lines to walk
    std::vector<float> xs_full;    // real parts of a full line
    std::vector<float> xs_first;   // real parts of line 0 when it starts at first_column > 0
    std::vector<float> ys;         // imaginary part of each line
    int32_t row_bytes = 0;         // packed bits of one line
    std::vector<uint8_t> bits;     // line after line, bit 7 first
    std::unique_ptr<std::atomic<bool>[]> ready;
    std::atomic<int32_t> next{0};  // the next line a worker takes
    std::atomic<bool> cancelled{false};

    const float *xs(int32_t line) const { return line == 0 && first_column > 0 ? xs_first.data() : xs_full.data(); }
    int32_t count(int32_t line) const { return line == 0 ? width - first_column : width; }
    const uint8_t *row(int32_t line) const { return bits.data() + static_cast<size_t>(line) * row_bytes; }
    uint8_t *row(int32_t line) { return bits.data() + static_cast<size_t>(line) * row_bytes; }
    bool unclaimed() const { return !cancelled.load() && next.load() < lines; }
};

std::shared_ptr<WalkPlan> plan_walk(const TileWindow &tile, const JobPosition &job) {
    auto w = std::make_shared<WalkPlan>();
    w->tile = tile;
    w->job = job;
    const TileSteps steps = tile_steps(tile, job.maxx, job.maxy);
    w->width = job.maxx;
    w->first_column = job.nextx;
    w->lines = std::max(0, job.lastline - job.nexty + 1);
    w->xs_full.resize(static_cast<size_t>(w->width));
    line_xs(tile, steps, 0, w->width, w->xs_full.data());
    if (w->first_column > 0) {
        w->xs_first.resize(static_cast<size_t>(w->width - w->first_column));
        line_xs(tile, steps, w->first_column, w->width, w->xs_first.data());
    }
    w->ys.resize(static_cast<size_t>(w->lines));
    line_ys(tile, steps, job.nexty, w->lines, w->ys.data());
    w->row_bytes = (w->width + 7) / 8;
    w->bits.assign(static_cast<size_t>(w->row_bytes) * static_cast<size_t>(w->lines), 0);
    w->ready.reset(new std::atomic<bool>[static_cast<size_t>(w->lines)]);
    for (int32_t line = 0; line < w->lines; ++line) w->ready[line].store(false, std::memory_order_relaxed);
    return w;
}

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

void compute_line(WalkPlan &w, int32_t line, LineKernel kernel, std::vector<uint8_t> &scratch, KernelStats &stats) {
    const int32_t count = w.count(line);
    scratch.resize(static_cast<size_t>(count));
    kernel(w.xs(line), w.ys[static_cast<size_t>(line)], count, scratch.data(), &stats);
    pack(scratch.data(), count, w.row(line));
}

// Hands over the first sample alone: with a key already pending, it is the
// only one the tile gets.
void store_one_sample(Image &image, const WalkPlan &w, const WalkOptions &options) {
    uint8_t bit;
    options.kernel(w.xs(0), w.ys[0], 1, &bit, options.stats);
    memo_bmp_nb(image, Couleur{bit, 0, 0});
    if (++image.nextx >= image.maxx) {
        image.nextx = 0;
        ++image.nexty;
        completed(image);
    }
}

}  // namespace

struct TileWalker::Impl {
    WalkOptions options;
    std::mutex mutex;
    std::condition_variable work;  // workers wait here for lines to take
    std::condition_variable done;  // the walk waits here for a line
    std::shared_ptr<WalkPlan> current, prefetched;
    bool shutting_down = false;
    std::vector<std::thread> threads;
    std::vector<uint8_t> scratch;  // the walk's own, without workers
    KernelStats stats;             // summed when the workers end

    explicit Impl(const WalkOptions &o) : options(o) {
        // One thread means the walk itself, with no helpers.
        const int workers = o.threads > 1 ? o.threads : 0;
        for (int k = 0; k < workers; ++k) threads.emplace_back([this] { run_worker(); });
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            shutting_down = true;
            if (current) current->cancelled = true;
        }
        work.notify_all();
        for (auto &t : threads) t.join();
        if (options.stats) {
            options.stats->points += stats.points;
            options.stats->fallbacks += stats.fallbacks;
        }
    }

    void run_worker() {
        std::vector<uint8_t> scratch_line;
        KernelStats mine;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [this] { return shutting_down || (current && current->unclaimed()); });
            if (shutting_down) break;
            const std::shared_ptr<WalkPlan> plan = current;
            lock.unlock();
            for (;;) {
                if (plan->cancelled.load(std::memory_order_relaxed)) break;
                const int32_t line = plan->next.fetch_add(1);
                if (line >= plan->lines) break;
                compute_line(*plan, line, options.kernel, scratch_line, mine);
                plan->ready[line].store(true, std::memory_order_release);
                std::lock_guard<std::mutex> notify(mutex);
                done.notify_all();
            }
            lock.lock();
        }
        stats.points += mine.points;
        stats.fallbacks += mine.fallbacks;
    }

    // Makes `plan` the one the workers take lines from.
    void start(const std::shared_ptr<WalkPlan> &plan) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (current && current != plan) current->cancelled = true;
            current = plan;
        }
        work.notify_all();
    }

    void cancel(const std::shared_ptr<WalkPlan> &plan) {
        std::lock_guard<std::mutex> lock(mutex);
        plan->cancelled = true;
        if (current == plan) current.reset();
    }

    // Waits until `line` is computed; false when a key came first.  Without
    // workers the walk computes the line itself.
    bool wait(WalkPlan &plan, int32_t line, bool give_up_on_key) {
        if (threads.empty()) {
            compute_line(plan, line, options.kernel, scratch, stats);
            return true;
        }
        if (plan.ready[line].load(std::memory_order_acquire)) return true;
        std::unique_lock<std::mutex> lock(mutex);
        while (!plan.ready[line].load(std::memory_order_acquire)) {
            if (give_up_on_key && kbhit()) return false;
            done.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

    // The plan for this walk: the prefetched one when the job is what it
    // assumed, else a new one.
    std::shared_ptr<WalkPlan> plan_for(const Image &image, const TileWindow &tile) {
        std::shared_ptr<WalkPlan> plan = std::move(prefetched);
        prefetched.reset();
        if (plan && same_window(plan->tile, tile) && plan->job == position_of(image)) return plan;
        if (plan) cancel(plan);
        plan = plan_walk(tile, position_of(image));
        start(plan);
        return plan;
    }
};

TileWalker::TileWalker(const WalkOptions &options) : impl_(new Impl(options)) {}

TileWalker::~TileWalker() = default;

void TileWalker::prefetch(const TileWindow &tile) {
    if (impl_->threads.empty() || kbhit()) return;
    impl_->prefetched = plan_walk(tile, fresh_job(tile));
    impl_->start(impl_->prefetched);
}

bool TileWalker::walk(Image &image, const TileWindow &tile) {
    Impl &im = *impl_;
    if (image.lastline < image.nexty) return false;
    if (kbhit()) {
        if (im.prefetched) im.cancel(im.prefetched);
        im.prefetched.reset();
        WalkOptions counted = im.options;
        counted.stats = &im.stats;
        store_one_sample(image, *plan_walk(tile, position_of(image)), counted);
        return image.nexty <= image.lastline;
    }

    const std::shared_ptr<WalkPlan> plan = im.plan_for(image, tile);
    WalkPlan &w = *plan;
    for (int32_t line = 0; line < w.lines; ++line) {
        // The first sample is handed over whatever the keyboard says.
        if (!im.wait(w, line, line > 0)) {
            im.cancel(plan);
            return true;
        }
        const uint8_t *row = w.row(line);
        const int32_t count = w.count(line);
        // A line goes to the job a stretch at a time, and the keyboard is
        // looked at after each: a key stops the walk within microseconds,
        // after a sample that is stored with every one before it.
        for (int32_t done = 0; done < count;) {
            const int32_t chunk = std::min(kChunk, count - done);
            memo_bmp_nb_bits(image, row + done / 8, chunk);
            done += chunk;
            image.nextx += chunk;
            if (done == count) {
                image.nextx = 0;
                ++image.nexty;
                completed(image);
            }
            if (kbhit() && image.nexty <= image.lastline) {
                im.cancel(plan);
                return true;
            }
        }
    }
    im.cancel(plan);
    return false;
}

bool walk_tile(Image &image, const TileWindow &tile, const WalkOptions &options) {
    TileWalker walker(options);
    return walker.walk(image, tile);
}
