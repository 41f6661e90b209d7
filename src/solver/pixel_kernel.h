// Pixel kernels: the bits of one run of start points on a line of a tile.
//
// Every kernel gives, for each start point (xs[k], y), exactly the bit that
// `converge` and `pixel_bit` give (newton.h): 1 for an escape or an odd step
// count, 0 for an even one.  They differ only in speed.  Each call is
// independent of every other, so threads may run kernels on different lines
// at once.
#pragma once

#include <cstdint>

struct KernelStats {
    uint64_t points = 0;     // start points classified
    uint64_t careful = 0;    // points a fast kernel stepped again under its careful bound
    uint64_t fallbacks = 0;  // points a fast kernel handed to the exact one
};

// Writes one byte, 0 or 1, per start point into bits[0 .. count-1].
// `stats` may be null.
using LineKernel = void (*)(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);

// One start point at a time through `converge`: the reference.
void line_bits_reference(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);
