// The pixel walk of one tile: every sample of the open job, from its saved
// position to the end of its lines or to a pending key.
//
// Samples are computed ahead, a line at a time, by worker threads (their
// start points follow from the position by the walk's own float additions,
// see tile_points.h), and handed to the job in the walk's order: the samples
// of each line through the 1-bit store in their order, `nextx`/`nexty`
// advanced with them, `completed` after each finished line.  So the job
// files and the console are those of the one-sample-at-a-time walk, whatever
// the number of threads.  While the main thread closes a tile and writes its
// bitmap, the workers may already compute the next tile (`prefetch`); only
// the main thread ever touches a file or the console.
//
// `stop` (a pending key) ends the walk after the last sample handed over
// (they go over in stretches of a thousand, a few microseconds' work); every
// sample before it is stored and the job's position names the first one that
// is not.  The first sample is always handed over, so a key already pending
// gives exactly one sample per tile.
//
// Memory: the walk's plan (the start points and the bits of every line
// left, about 3.8 MB for a page) is required.  When it cannot be had, lines
// computed ahead are dropped and it is tried once more; failing again, the
// run ends with status 1 through `fail_no_memory`, the job saved.  Computing
// the next tile ahead is optional and is left out when memory is short.
#pragma once

#include "inclus/gestfich.h"
#include "platform/keyboard.h"
#include "solver/guarded_kernel.h"
#include "solver/pixel_kernel.h"
#include "tile/plan.h"
#include "platform/work_pool.h"
#include "tile/line_work.h"

// How a walk computes its samples and when it stops.  Every kernel and every
// thread count gives the same bits.
struct WalkOptions {
    LineKernel kernel = line_bits_guarded;  // the program's default
    int threads = 1;                        // 1: the walk computes every line itself
    KernelStats *stats = nullptr;           // summed over the walker's life, when given
    bool (*stop)() = kbhit;                 // true stops the walk: by default a pending key
};

// The walk's plan, as the run's message names it (followed by the tile's
// number) and tests refuse it (platform/allocation_seam.h).
constexpr const char kWalkPlanWhat[] = "les lignes à calculer de la page";

// Told of a walk's lines as soon as they are planned, when the walk takes
// the whole tile as a new job: a stage that takes them as they are
// computed.  The workers then take them from both ends at once.
class LinesWatcher {
public:
    virtual void started(const std::shared_ptr<const LineBatch> &lines) = 0;

protected:
    ~LinesWatcher() = default;
};

// What a walk does besides, once its lines are planned.
struct WalkBesides {
    // Prefetched, in this order (null: none); a tile's lines are taken from
    // both ends when its `from_both_ends` is set: a watcher will want them.
    const TileWindow *next[2] = {nullptr, nullptr};
    bool from_both_ends[2] = {false, false};
    LinesWatcher *watcher = nullptr;  // told of this walk's lines
};

// The tiles of a run, walked one after another.
class TileWalker {
public:
    // With workers of its own: `options.threads`.
    explicit TileWalker(const WalkOptions &options);
    // On the run's pool, which must outlive the walker; `options.threads` is
    // the pool's business then.
    TileWalker(const WalkOptions &options, WorkPool &pool);
    // The lines' memory goes back on a worker of the pool.
    ~TileWalker();
    // The same before the end: the walker holds no lines any more.
    void let_go_of_lines();
    TileWalker(const TileWalker &) = delete;
    TileWalker &operator=(const TileWalker &) = delete;

    // Walks `image` (opened by prepare, geometry checked by the caller) over
    // `tile`'s window.  Returns true when `stop` ended it before the end.
    bool walk(Image &image, const TileWindow &tile, const WalkBesides &besides = WalkBesides());

    // The lines of the last walk, when it took the whole tile as a new job
    // from its first sample to its last: then the job's data file holds
    // exactly their bits, when nothing stood in it before.  Otherwise null.
    std::shared_ptr<const LineBatch> whole_tile_lines() const { return whole_; }

    // Starts computing `tile` as a new job (every line from its first
    // sample, or from both ends), after the tiles prefetched before it, so
    // that its walk finds lines ready; a tile already prefetched is not
    // planned again.  A walk whose job turns out otherwise computes afresh, and drops
    // what was prefetched.  Nothing happens without workers, or once `stop`
    // holds.
    void prefetch(const TileWindow &tile, bool from_both_ends = false);
    // Whether `tile` is prefetched as a new job.
    bool prefetched(const TileWindow &tile);

    // The workers asked for and those the system gave (see work_pool.h).
    const WorkPool &pool() const { return pool_; }

private:
    // The plan of the job's remaining lines; ends the run when the memory
    // for it cannot be had.
    std::shared_ptr<LineBatch> plan_for_job(const TileWindow &tile, Image &image);

    WalkOptions options_;
    std::unique_ptr<WorkPool> own_pool_;  // when the walker has workers of its own
    WorkPool &pool_;
    LineWork lines_;
    std::shared_ptr<LineBatch> spare_;  // the last walk's lines, whose memory the next plan reuses
    std::shared_ptr<const LineBatch> whole_;
};

// One walk with workers of its own.
bool walk_tile(Image &image, const TileWindow &tile, const WalkOptions &options);
