#include "tile/tile_walk.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "platform/allocation_seam.h"
#include "platform/failure_reports.h"
#include "tile/tile_points.h"

namespace {

// Samples handed to the job between two looks at the stop condition; a
// multiple of 8, so that every stretch starts on a byte of the line's bits.
constexpr int32_t kChunk = 1024;

// The lines still to walk from where the job stands.
LinePlan line_plan(const TileWindow &tile, int32_t maxx, int32_t maxy, int32_t nextx, int32_t nexty,
                   int32_t lastline) {
    LinePlan p;
    p.tile = tile;
    p.width = maxx;
    p.height = maxy;
    p.first_line = nexty;
    p.first_column = nextx;
    p.lines = std::max(0, lastline - nexty + 1);
    return p;
}

LinePlan job_plan(const TileWindow &tile, const Image &image) {
    return line_plan(tile, image.maxx, image.maxy, image.nextx, image.nexty, image.lastline);
}

// The planned lines with their start points by the walk's own float
// additions (tile_points.h), in the memory of `spare` when no one else holds
// it.  Throws std::bad_alloc when the memory is not there.
std::shared_ptr<LineBatch> plan_walk(const LinePlan &plan, std::shared_ptr<LineBatch> spare = nullptr) {
    if (allocation_refused(kWalkPlanWhat)) throw std::bad_alloc();
    std::shared_ptr<LineBatch> b = spare && spare.use_count() == 1 ? std::move(spare) : std::make_shared<LineBatch>();
    static_cast<LinePlan &>(*b) = plan;
    const TileWindow &tile = plan.tile;
    const int32_t nexty = plan.first_line;
    const TileSteps steps = tile_steps(tile, plan.width, plan.height);
    b->xs_full.resize(static_cast<std::size_t>(b->width));
    line_xs(tile, steps, 0, b->width, b->xs_full.data());
    if (b->first_column > 0) {
        b->xs_first.resize(static_cast<std::size_t>(b->width - b->first_column));
        line_xs(tile, steps, b->first_column, b->width, b->xs_first.data());
    }
    b->ys.resize(static_cast<std::size_t>(b->lines));
    line_ys(tile, steps, nexty, b->lines, b->ys.data());
    b->allocate();
    return b;
}

std::shared_ptr<LineBatch> try_plan_for_job(const TileWindow &tile, const Image &image) {
    try {
        return plan_walk(job_plan(tile, image));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace

std::shared_ptr<LineBatch> TileWalker::plan_for_job(const TileWindow &tile, Image &image) {
    std::shared_ptr<LineBatch> batch = try_plan_for_job(tile, image);
    if (batch) return batch;
    // Lines computed ahead for another walk are a luxury: their memory goes
    // to this one first.
    lines_.drop_prefetched();
    batch = try_plan_for_job(tile, image);
    if (batch) return batch;
    char what[80];
    std::snprintf(what, sizeof what, "%s %03d", kWalkPlanWhat, tile.number);
    fail_no_memory(what);
}

namespace {

// Moves the job on by `count` samples of the current line, and to the next
// line once the line is done.
void advance(Image &image, int32_t count, bool line_done) {
    image.nextx += count;
    if (line_done) {
        image.nextx = 0;
        ++image.nexty;
        completed(image);
    }
}

}  // namespace

TileWalker::TileWalker(const WalkOptions &options)
    : options_(options), own_pool_(new WorkPool(options.threads)), pool_(*own_pool_),
      lines_(pool_, options.kernel, options.stats) {}

TileWalker::TileWalker(const WalkOptions &options, WorkPool &pool)
    : options_(options), pool_(pool), lines_(pool_, options.kernel, options.stats) {}

TileWalker::~TileWalker() { let_go_of_lines(); }

void TileWalker::let_go_of_lines() {
    lines_.drop_prefetched();
    whole_.reset();
    pool_.let_go(std::move(spare_));
}

bool TileWalker::prefetched(const TileWindow &tile) {
    return lines_.prefetched(line_plan(tile, tile.LX, tile.LY, 0, 0, tile.LY - 1)) != nullptr;
}

void TileWalker::prefetch(const TileWindow &tile, bool from_both_ends) {
    if (!lines_.has_workers() || options_.stop()) return;
    const LinePlan plan = line_plan(tile, tile.LX, tile.LY, 0, 0, tile.LY - 1);
    if (const std::shared_ptr<LineBatch> there = lines_.prefetched(plan)) {
        if (from_both_ends) there->from_both_ends = true;
        return;
    }
    // Without the memory for it the next tile is simply not computed ahead.
    try {
        std::shared_ptr<LineBatch> batch = plan_walk(plan, std::move(spare_));
        batch->from_both_ends = from_both_ends;
        lines_.prefetch(batch);
    } catch (const std::bad_alloc &) {
    }
}

bool TileWalker::walk(Image &image, const TileWindow &tile, const WalkBesides &besides) {
    LinesWatcher *const watcher = besides.watcher;
    whole_.reset();
    if (image.lastline < image.nexty) return false;
    if (options_.stop()) {
        // The first sample alone: with the stop already asked, it is the only
        // one the tile gets.
        lines_.drop_prefetched();
        uint8_t bit;
        const auto one = plan_for_job(tile, image);
        options_.kernel(one->xs(0), one->ys[0], 1, &bit, options_.stats);
        memo_bmp_nb(image, Couleur{bit, 0, 0});
        advance(image, 1, image.nextx + 1 >= image.maxx);
        return image.nexty <= image.lastline;
    }

    // Lines computed ahead for this very job are taken as they are; only
    // otherwise is the job's own plan made.
    std::shared_ptr<LineBatch> batch = lines_.take_prefetched(job_plan(tile, image));
    if (!batch) batch = plan_for_job(tile, image);
    LineBatch &b = *batch;
    const bool whole = b.first_line == 0 && b.first_column == 0 && b.lines == tile.LY && b.width == tile.LX;
    if (watcher && whole) b.from_both_ends = true;
    lines_.start(batch);
    if (watcher && whole) watcher->started(batch);
    // The next tiles' lines are taken up once this one's are all taken.
    for (int k = 0; k < 2 && besides.next[k]; ++k)
        prefetch(*besides.next[k], besides.from_both_ends[k]);
    for (int32_t line = 0; line < b.lines; ++line) {
        // The first sample is handed over whatever `stop` says.
        if (!lines_.wait(b, line, line > 0 ? options_.stop : nullptr)) {
            lines_.cancel(batch);
            return true;
        }
        const uint8_t *row = b.row(line);
        const int32_t count = b.count(line);
        // A line goes to the job a stretch at a time, and `stop` is asked
        // after each: a key stops the walk within microseconds, after a
        // sample that is stored with every one before it.
        for (int32_t done = 0; done < count;) {
            const int32_t chunk = std::min(kChunk, count - done);
            memo_bmp_nb_bits(image, row + done / 8, chunk);
            done += chunk;
            advance(image, chunk, done == count);
            if (image.nexty <= image.lastline && options_.stop()) {
                lines_.cancel(batch);
                return true;
            }
        }
    }
    lines_.cancel(batch);
    if (whole) whole_ = batch;
    spare_ = std::move(batch);
    return false;
}

bool walk_tile(Image &image, const TileWindow &tile, const WalkOptions &options) {
    TileWalker walker(options);
    return walker.walk(image, tile);
}
