/*
 * Turns each start point into its bit by a full scalar solve.
 */
#include "solver/pixel_kernel.h"

#include "solver/newton.h"

void line_bits_reference(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats) {
    for (int k = 0; k < count; ++k) {
        // converge overwrites its arguments, so every point gets fresh copies.
        float x = xs[k], yy = y;
        int16_t rac, n;
        converge(x, yy, rac, n);
        bits[k] = static_cast<uint8_t>(pixel_bit(rac, n));
    }
    if (stats) stats->points += static_cast<uint64_t>(count);
}
