#include "tile/tile_walk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/allocation_seam.h"
#include "solver/newton.h"
#include "tile/plan.h"
#include "support/test_support.h"

namespace {

// The walk as written for one sample at a time, kept apart from the code
// under test: the position by float additions, the bits packed bit 7 first.
std::vector<uint8_t> literal_walk(const TileWindow &t, int32_t maxx, int32_t maxy, int32_t lastline,
                                  int32_t nextx, int32_t nexty) {
    const float stx = static_cast<float>((static_cast<long double>(t.fr) - t.dr) / maxx);
    const float sty = static_cast<float>((static_cast<long double>(t.fi) - t.di) / maxy);
    float mx = static_cast<float>(static_cast<long double>(stx) * nextx + t.dr);
    float my = static_cast<float>(static_cast<long double>(t.fi) - static_cast<long double>(sty) * nexty);
    std::vector<uint8_t> bytes;
    uint8_t byte = 0;
    int bits = 0;
    do {
        float x = mx, y = my;
        int16_t rac, n;
        converge(x, y, rac, n);
        byte = static_cast<uint8_t>(byte << 1 | pixel_bit(rac, n));
        if (++bits == 8) {
            bytes.push_back(byte);
            bits = 0;
        }
        ++nextx;
        mx = static_cast<float>(static_cast<long double>(mx) + stx);
        if (nextx >= maxx) {
            nextx = 0;
            mx = t.dr;
            ++nexty;
            my = static_cast<float>(static_cast<long double>(my) - sty);
        }
    } while (nexty <= lastline);
    return bytes;
}

// A job of the first `lines` lines of a tile, opened in `dir`.
struct TileJob {
    TileWindow tile;
    Image image;
    ConsoleCapture console;

    TileJob(const TileWindow &t, int lines, int32_t nextx = 0, int32_t nexty = 0) : tile(t) {
        char defs[200];
        std::snprintf(defs, sizeof defs, "%03d\n%ld %ld 0 %d 29.7 21.0\ncomment", t.number,
                      static_cast<long>(t.LX), static_cast<long>(t.LY), lines - 1);
        write_file("defs.txt", defs);
        // A new job each time, not the continuation of the previous one.
        char header[16];
        std::snprintf(header, sizeof header, "HEADER.%03d", t.number);
        std::remove(header);
        prepare(image);
        image.nextx = nextx;
        image.nexty = nexty;
    }
    std::vector<uint8_t> walk_and_close(const WalkOptions &options) {
        walk_tile(image, tile, options);
        finish(image);
        return read_bytes(image.name);
    }
    // The same by `walker`.
    std::vector<uint8_t> walk_and_close(TileWalker &walker, const WalkBesides &besides = WalkBesides()) {
        walker.walk(image, tile, besides);
        finish(image);
        return read_bytes(image.name);
    }
};

// A walker with workers of its own, on the default kernel.
std::unique_ptr<TileWalker> walker_of(int threads) {
    WalkOptions o;
    o.threads = threads;
    return std::make_unique<TileWalker>(o);
}

TEST(walk_test, any_thread_count_gives_the_sequential_bits) {
    TempDir dir;
    ChangeDir in(dir.path());
    const TileWindow t = tile_window(make_plan(2), 1, 0);
    const std::vector<uint8_t> expected = literal_walk(t, t.LX, t.LY, 5, 0, 0);
    ASSERT_EQ(expected.size(), 6u * 832);
    for (int threads : {1, 2, 7}) {
        TileJob job(t, 6);
        WalkOptions o;
        o.threads = threads;
        EXPECT_EQ(job.walk_and_close(o), expected) << threads << " threads";
        EXPECT_EQ(job.image.nextx, 0);
        EXPECT_EQ(job.image.nexty, 6);
    }
}

// On a pool whose workers may take no work (a stage short of memory), the
// walk takes its lines itself.
TEST(walk_test, pool_without_active_workers) {
    TempDir dir;
    ChangeDir in(dir.path());
    const TileWindow t = tile_window(make_plan(2), 1, 1);
    WorkPool pool(3);
    pool.limit(0);
    WalkOptions o;
    TileWalker walker(o, pool);
    walker.prefetch(t);
    TileJob job(t, 4);
    EXPECT_EQ(job.walk_and_close(walker), literal_walk(t, t.LX, t.LY, 3, 0, 0));
}

// Lines taken from both ends at once by several threads: each line once,
// whichever end reaches it.
TEST(walk_test, lines_taken_from_both_ends_once_each) {
    LineBatch b;
    b.width = 8;
    b.lines = 20000;
    b.allocate();
    std::vector<std::atomic<int>> taken(static_cast<std::size_t>(b.lines));
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int32_t line; (line = t % 2 ? b.take_last() : b.take_first()) >= 0;) ++taken[line];
        });
    for (std::thread &t : threads) t.join();
    for (int32_t line = 0; line < b.lines; ++line) ASSERT_EQ(taken[line].load(), 1) << line;
    EXPECT_EQ(b.take_first(), -1);
    EXPECT_EQ(b.take_last(), -1);
}

// A walk whose lines are watched, and so computed from both ends: the
// watcher has them before the walk hands them over, and the job gets the
// sequential bits; so does the next tile's prefetch taken from both ends.
TEST(walk_test, watched_lines_from_both_ends) {
    TempDir dir;
    ChangeDir in(dir.path());
    const Plan plan = make_plan(2);
    const TileWindow t = tile_window(plan, 1, 0), next = tile_window(plan, 1, 1);
    struct Watcher : LinesWatcher {
        std::shared_ptr<const LineBatch> lines;
        void started(const std::shared_ptr<const LineBatch> &l) override { lines = l; }
    } watcher;
    const auto walker_owned = walker_of(4);
    TileWalker &walker = *walker_owned;
    WalkBesides besides;
    besides.next[0] = &next;
    besides.from_both_ends[0] = true;
    besides.watcher = &watcher;
    TileJob job(t, t.LY);
    const std::vector<uint8_t> watched = job.walk_and_close(walker, besides);
    ASSERT_TRUE(watcher.lines);
    EXPECT_TRUE(watcher.lines->from_both_ends);
    EXPECT_EQ(watcher.lines, walker.whole_tile_lines());
    // The whole tile: the sequential walk of one thread is the measure.
    TileJob alone(t, t.LY);
    EXPECT_TRUE(alone.walk_and_close(WalkOptions()) == watched);

    TileJob second(next, 6);
    EXPECT_EQ(second.walk_and_close(walker), literal_walk(next, next.LX, next.LY, 5, 0, 0));
}

// Tiles prefetched one after another are taken in that order by the walks
// of their jobs, the second while the first is walked.
TEST(walk_test, tiles_prefetched_in_order) {
    TempDir dir;
    ChangeDir in(dir.path());
    const Plan plan = make_plan(2);
    const TileWindow first = tile_window(plan, 0, 1), second = tile_window(plan, 1, 0);
    const auto walker_owned = walker_of(4);
    TileWalker &walker = *walker_owned;
    walker.prefetch(first);
    walker.prefetch(second);
    walker.prefetch(first);  // already there: not planned again
    EXPECT_TRUE(walker.prefetched(first) && walker.prefetched(second));
    std::vector<std::vector<uint8_t>> walked;
    for (const TileWindow &t : {first, second}) {
        TileJob job(t, t.LY);
        walked.push_back(job.walk_and_close(walker));
        EXPECT_TRUE(walker.whole_tile_lines());
        EXPECT_FALSE(walker.prefetched(first));
        EXPECT_EQ(walker.prefetched(second), t.number == first.number);
    }
    int k = 0;
    for (const TileWindow &t : {first, second}) {
        TileJob alone(t, t.LY);
        EXPECT_TRUE(alone.walk_and_close(WalkOptions()) == walked[k++]) << "tile " << t.number;
    }
}

// Lines computed ahead for a new job of a tile are not taken by a walk whose
// job stands elsewhere: another tile, or the same tile resumed.
TEST(walk_test, prefetched_lines_of_another_job_are_not_taken) {
    TempDir dir;
    ChangeDir in(dir.path());
    const Plan plan = make_plan(2);
    const TileWindow a = tile_window(plan, 0, 1), b = tile_window(plan, 1, 0);
    const auto walker_owned = walker_of(3);
    TileWalker &walker = *walker_owned;
    for (const auto &c : {std::make_pair(a, b), std::make_pair(b, b)}) {
        walker.prefetch(c.second);
        TileJob job(c.first, 4, 0, 2);
        EXPECT_EQ(job.walk_and_close(walker), literal_walk(c.first, c.first.LX, c.first.LY, 3, 0, 2))
            << "tile " << c.first.number << " after tile " << c.second.number << " was prefetched";
    }
}

// Computing a tile ahead is optional: without the memory for its plan it is
// left out, and the walk computes the tile when it comes.
TEST(walk_test, prefetch_without_memory_is_left_out) {
    TempDir dir;
    ChangeDir in(dir.path());
    const TileWindow t = tile_window(make_plan(2), 0, 1);
    const auto walker_owned = walker_of(3);
    TileWalker &walker = *walker_owned;
    refuse_allocation(kWalkPlanWhat);
    walker.prefetch(t);
    refuse_allocation(nullptr);
    TileJob job(t, 3);
    EXPECT_EQ(job.walk_and_close(walker), literal_walk(t, t.LX, t.LY, 2, 0, 0));
}

// A job continued in the middle of a line: the first line starts at the
// product stx * nextx + dr, every later one at dr.
TEST(walk_test, resumes_mid_line) {
    TempDir dir;
    ChangeDir in(dir.path());
    const TileWindow t = tile_window(make_plan(3), 2, 1);
    const std::vector<uint8_t> expected = literal_walk(t, t.LX, t.LY, 4, 1000, 2);
    for (int threads : {1, 4}) {
        TileJob job(t, 5, 1000, 2);
        WalkOptions o;
        o.threads = threads;
        EXPECT_EQ(job.walk_and_close(o), expected) << threads << " threads";
    }
}

// The stop condition, raised by the tests.
std::atomic<bool> stop_asked{false};
bool asked() { return stop_asked.load(); }

TEST(walk_test, stop_already_asked_gives_one_sample) {
    TempDir dir;
    ChangeDir in(dir.path());
    const TileWindow t = tile_window(make_plan(1), 0, 0);
    stop_asked = true;
    TileJob job(t, 3);
    WalkOptions o;
    o.threads = 4;
    o.stop = asked;
    EXPECT_TRUE(walk_tile(job.image, t, o));
    EXPECT_EQ(job.image.nextx, 1);
    EXPECT_EQ(job.image.nexty, 0);
    finish(job.image);
    stop_asked = false;
}

// A stop asked while line 3 is computed ends the walk somewhere after it;
// wherever that is, the data file is the start of the uninterrupted one and
// the saved position is the first sample it lacks.
std::atomic<int> lines_computed{0};
void stopping_kernel(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    if (lines_computed.fetch_add(1) == 3) stop_asked = true;
    line_bits_reference(xs, y, count, bits, stats);
}

TEST(walk_test, stop_mid_walk_keeps_files_consistent) {
    TempDir dir;
    ChangeDir in(dir.path());
    const TileWindow t = tile_window(make_plan(1), 0, 0);
    const std::vector<uint8_t> full = literal_walk(t, t.LX, t.LY, 39, 0, 0);
    for (int threads : {1, 6}) {
        lines_computed = 0;
        TileJob job(t, 40);
        WalkOptions o;
        o.threads = threads;
        o.kernel = stopping_kernel;
        o.stop = asked;
        const std::vector<uint8_t> got = job.walk_and_close(o);
        stop_asked = false;
        ASSERT_LT(got.size(), full.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin())) << threads << " threads";
        const long position = static_cast<long>(job.image.nexty) * t.LX + job.image.nextx;
        EXPECT_EQ(position, static_cast<long>(got.size()) * 8) << threads << " threads";
        EXPECT_EQ(job.image.size, got.size());
    }
}

}  // namespace
