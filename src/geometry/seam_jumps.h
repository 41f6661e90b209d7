// How far the drawing jumps where two tiles meet, in pixels of the poster.
//
// Across a seam the next pixel's start point should lie one pitch on from
// the last one; it lies `1 + jump` pitches on instead.  A tile's window
// reaches one pitch beyond its page on the left and at the bottom of the
// plane, and the walk steps by float additions that drift over a tile's
// width, each column of tiles by its own amount: so a jump is a few pixels
// on small posters and tens of pixels on some larger ones, and a negative
// one repeats a strip of the drawing.  The tiles compute them
// (tile/tile_seams.h); the printed poster's map states them.
#pragma once

struct SeamJumps {
    bool any = false;  // the poster has seams (more than one tile)
    // Least and most over the seams between columns of tiles (a jump
    // along a row of pixels) and between rows of tiles.
    double across_least = 0, across_most = 0;
    double down_least = 0, down_most = 0;
};
