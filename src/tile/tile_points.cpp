/*
 * Generates a tile's sample coordinates: tile_steps fixes the spacing, line_xs and line_ys
 * accumulate it, and tile_points runs them for a whole new job.
 */
#include "tile/tile_points.h"

#include "solver/newton.h"

TileSteps tile_steps(const TileWindow &t, int32_t maxx, int32_t maxy) {
    TileSteps s;
    // The window is npr + 1 pitches wide but is divided by npr + 2 samples, so for 6656 samples
    // stx is about 6655/6656 of dtpr.
    s.stx = static_cast<float>((static_cast<extended>(t.fr) - t.dr) / maxx);
    s.sty = static_cast<float>((static_cast<extended>(t.fi) - t.di) / maxy);
    return s;
}

void line_xs(const TileWindow &t, const TileSteps &s, int32_t from, int32_t maxx, float *xs) {
    if (from >= maxx) return;
    // The product is rounded once, so a resumed line can differ in its last bits from one that
    // reached this column by additions.
    float mx = from == 0 ? t.dr : static_cast<float>(static_cast<extended>(s.stx) * from + t.dr);
    for (int32_t k = from; k < maxx; ++k) {
        *xs++ = mx;
        mx = static_cast<float>(static_cast<extended>(mx) + s.stx);
    }
}

float first_line_y(const TileWindow &t, const TileSteps &s, int32_t nexty) {
    return static_cast<float>(static_cast<extended>(t.fi) - static_cast<extended>(s.sty) * nexty);
}

void line_ys(const TileWindow &t, const TileSteps &s, int32_t nexty, int32_t lines, float *ys) {
    float y = first_line_y(t, s, nexty);
    for (int32_t line = 0; line < lines; ++line) {
        ys[line] = y;
        y = next_line_y(y, s);
    }
}

TilePoints tile_points(const TileWindow &t) {
    const TileSteps steps = tile_steps(t, t.LX, t.LY);
    TilePoints p;
    p.xs.resize(static_cast<std::size_t>(t.LX));
    line_xs(t, steps, 0, t.LX, p.xs.data());
    p.ys.resize(static_cast<std::size_t>(t.LY));
    line_ys(t, steps, 0, t.LY, p.ys.data());
    return p;
}
