#include "frachead/tile_walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "frachead/tile_points.h"
#include "platform/keyboard.h"

namespace {

// Samples handed to the job between two looks at the keyboard; a multiple
// of 8, so that every stretch starts on a byte of the line's bits.
constexpr int32_t kChunk = 1024;

// The lines still to walk and the bits computed for them.  Line 0 is the one
// the walk resumes on; it may start at a column other than 0.
struct WalkPlan {
    int32_t first_column = 0;      // column of the first sample of line 0
    int32_t width = 0;             // samples per full line (maxx)
    int32_t lines = 0;             // lines to walk
    std::vector<float> xs_full;    // real parts of a full line
    std::vector<float> xs_first;   // real parts of line 0 when it starts at first_column > 0
    std::vector<float> ys;         // imaginary part of each line
    int32_t row_bytes = 0;         // packed bits of one line
    std::vector<uint8_t> bits;     // line after line, bit 7 first

    const float *xs(int32_t line) const { return line == 0 && first_column > 0 ? xs_first.data() : xs_full.data(); }
    int32_t count(int32_t line) const { return line == 0 ? width - first_column : width; }
    const uint8_t *row(int32_t line) const { return bits.data() + static_cast<size_t>(line) * row_bytes; }
    uint8_t *row(int32_t line) { return bits.data() + static_cast<size_t>(line) * row_bytes; }
};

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

// Lines are handed out in order; a finished line is marked ready.
class LinePool {
public:
    LinePool(WalkPlan &plan, const WalkOptions &options) : plan_(plan), options_(options), ready_(plan.lines) {
        for (auto &r : ready_) r.store(false, std::memory_order_relaxed);
        // One thread means the walk itself, with no helpers.
        const int workers = options.threads > 1 ? options.threads : 0;
        for (int w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
    }

    ~LinePool() {
        stop_.store(true);
        for (auto &t : threads_) t.join();
        if (options_.stats) {
            options_.stats->points += stats_.points;
            options_.stats->fallbacks += stats_.fallbacks;
        }
    }

    // Waits until `line` is computed; false when a key came first.  Without
    // workers the caller computes the line itself.
    bool wait(int32_t line, bool give_up_on_key) {
        if (threads_.empty()) {
            compute(line, scratch_, stats_);
            return true;
        }
        if (ready_[line].load(std::memory_order_acquire)) return true;
        std::unique_lock<std::mutex> lock(mutex_);
        while (!ready_[line].load(std::memory_order_acquire)) {
            if (give_up_on_key && kbhit()) return false;
            done_.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    void compute(int32_t line, std::vector<uint8_t> &scratch, KernelStats &stats) {
        const int32_t count = plan_.count(line);
        scratch.resize(static_cast<size_t>(count));
        options_.kernel(plan_.xs(line), plan_.ys[line], count, scratch.data(), &stats);
        pack(scratch.data(), count, plan_.row(line));
    }

    void work() {
        std::vector<uint8_t> scratch;
        KernelStats stats;
        for (;;) {
            if (stop_.load(std::memory_order_relaxed)) break;
            const int32_t line = next_.fetch_add(1);
            if (line >= plan_.lines) break;
            compute(line, scratch, stats);
            ready_[line].store(true, std::memory_order_release);
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        stats_.points += stats.points;
        stats_.fallbacks += stats.fallbacks;
    }

    WalkPlan &plan_;
    const WalkOptions &options_;
    std::vector<std::atomic<bool>> ready_;
    std::atomic<int32_t> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    std::vector<uint8_t> scratch_;
    KernelStats stats_;
};

WalkPlan plan_walk(const Image &image, const TileWindow &tile) {
    WalkPlan w;
    const TileSteps steps = tile_steps(tile, image.maxx, image.maxy);
    w.width = image.maxx;
    w.first_column = image.nextx;
    w.lines = image.lastline - image.nexty + 1;
    w.xs_full.resize(static_cast<size_t>(w.width));
    line_xs(tile, steps, 0, w.width, w.xs_full.data());
    if (w.first_column > 0) {
        w.xs_first.resize(static_cast<size_t>(w.width - w.first_column));
        line_xs(tile, steps, w.first_column, w.width, w.xs_first.data());
    }
    w.ys.resize(static_cast<size_t>(w.lines));
    float y = first_line_y(tile, steps, image.nexty);
    for (int32_t line = 0; line < w.lines; ++line) {
        w.ys[static_cast<size_t>(line)] = y;
        y = next_line_y(y, steps);
    }
    w.row_bytes = (w.width + 7) / 8;
    w.bits.assign(static_cast<size_t>(w.row_bytes) * static_cast<size_t>(w.lines), 0);
    return w;
}

// Hands over the first sample alone: with a key already pending, it is the
// only one the tile gets.
void store_one_sample(Image &image, const WalkPlan &w, const WalkOptions &options) {
    uint8_t bit;
    options.kernel(w.xs(0), w.ys[0], 1, &bit, options.stats);
    Couleur c = {bit, 0, 0};
    memo_bmp_nb(image, c);
    if (++image.nextx >= image.maxx) {
        image.nextx = 0;
        ++image.nexty;
        completed(image);
    }
}

}  // namespace

bool walk_tile(Image &image, const TileWindow &tile, const WalkOptions &options) {
    WalkPlan w = plan_walk(image, tile);
    if (w.lines <= 0) return false;
    if (kbhit()) {
        store_one_sample(image, w, options);
        return image.nexty <= image.lastline;
    }

    LinePool pool(w, options);
    for (int32_t line = 0; line < w.lines; ++line) {
        // The first sample is handed over whatever the keyboard says.
        if (!pool.wait(line, line > 0)) return true;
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
            if (kbhit()) return image.nexty <= image.lastline;
        }
    }
    return false;
}
