#include "tile/tile_seams.h"

#include <algorithm>

#include "tile/tile_points.h"

SeamJumps seam_jumps(const Plan &plan) {
    SeamJumps s;
    s.any = plan.nr > 1 || plan.ni > 1;
    bool first_across = true, first_down = true;
    const auto note = [](bool &first, double jump, double &least, double &most) {
        least = first ? jump : std::min(least, jump);
        most = first ? jump : std::max(most, jump);
        first = false;
    };
    // A column of tiles shares its real parts, a row its imaginary ones.
    for (uint16_t i = 0; i + 1 < plan.nr; ++i) {
        const TilePoints left = tile_points(tile_window(plan, i, 0)), right = tile_points(tile_window(plan, i + 1, 0));
        note(first_across, (static_cast<double>(right.xs.front()) - left.xs.back()) / plan.dtpr - 1, s.across_least,
             s.across_most);
    }
    // Rows of the plane from the bottom: a row's highest line (its first)
    // meets the lowest line (the last) of the row above it.
    for (uint16_t j = 0; j + 1 < plan.ni; ++j) {
        const TilePoints below = tile_points(tile_window(plan, 0, j)), above = tile_points(tile_window(plan, 0, j + 1));
        note(first_down, (static_cast<double>(above.ys.back()) - below.ys.front()) / plan.dtpi - 1, s.down_least,
             s.down_most);
    }
    return s;
}
