// The start points of a tile, exactly as the pixel walk reaches them.
//
// The walk keeps its position by float additions, never by products: within
// a line the real part advances by repeated addition of `stx` (the last
// sample of a line lies about two steps left of dr + 6655 * stx), every full
// line restarts at exactly `dr`, and the imaginary part goes down from `fi` by
// repeated subtraction of `sty`.  A walk that resumes at (nextx, nexty)
// starts at stx * nextx + dr and fi - sty * nexty.  Each addition is rounded
// to float, so these values are the ones every pixel depends on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tile/plan.h"

struct TileSteps {
    float stx = 0;  // (fr - dr) / maxx
    float sty = 0;  // (fi - di) / maxy
};

// The steps between samples for a job of maxx by maxy samples.
TileSteps tile_steps(const TileWindow &tile, int32_t maxx, int32_t maxy);

// The real parts of the samples `from` to `maxx` - 1 of a line that the walk
// enters at column `from`: xs[0] is stx * from + dr, and every next one the
// float sum of the previous one and stx.  For `from` 0, xs[0] is dr.
void line_xs(const TileWindow &tile, const TileSteps &steps, int32_t from, int32_t maxx, float *xs);

// The imaginary part of line `nexty` when the walk starts there.
float first_line_y(const TileWindow &tile, const TileSteps &steps, int32_t nexty);

// The imaginary parts of `lines` lines from line `nexty` on: ys[0] is
// first_line_y, every next one the previous one less sty.
void line_ys(const TileWindow &tile, const TileSteps &steps, int32_t nexty, int32_t lines, float *ys);

// The imaginary part of the line after the one at `y`.
inline float next_line_y(float y, const TileSteps &steps) {
    return static_cast<float>(static_cast<long double>(y) - steps.sty);
}

// Every start point of a new job of the whole tile (LX by LY samples, from
// its first sample): `xs` the real parts of a line, the same on every line,
// and `ys` the imaginary part of each of the LY lines.  Tools, tests and
// benchmarks take the lines they need from here.
struct TilePoints {
    std::vector<float> xs;
    std::vector<float> ys;
};
TilePoints tile_points(const TileWindow &tile);
