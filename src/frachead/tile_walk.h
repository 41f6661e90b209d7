// The pixel walk of one tile: every sample of the open job, from its saved
// position to the end of its lines or to a pending key.
//
// Samples are computed ahead, a line at a time, by a pool of worker threads
// (their start points follow from the position by the walk's own float
// additions, see tile_points.h), and handed to the job in the walk's order:
// the samples of each line through the 1-bit store in their order,
// `nextx`/`nexty` advanced with them, `completed` after each finished line.  So the job files and the console
// are those of the one-sample-at-a-time walk, whatever the number of threads.
//
// A key stops the walk after the last sample handed over (they go over in
// stretches of a thousand, a few microseconds' work); every sample before it
// is stored and the job's position names the first one that is not.  The first sample is always handed over, so a key already pending
// gives exactly one sample per tile.
#pragma once

#include "frachead/pixel_kernel.h"
#include "frachead/plan.h"
#include "inclus/gestfich.h"

struct WalkOptions {
    LineKernel kernel = line_bits_reference;
    int threads = 1;  // 1: the walk computes every line itself
    KernelStats *stats = nullptr;
};

// Walks `image` (opened by prepare, geometry checked by the caller) over
// `tile`'s window.  Returns true when a key stopped it before the end.
bool walk_tile(Image &image, const TileWindow &tile, const WalkOptions &options);
