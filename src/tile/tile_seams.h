// The jumps of the drawing at the seams of a poster's tiles
// (geometry/seam_jumps.h), from the start points exactly as the walk
// reaches them (tile_points.h).
#pragma once

#include "geometry/seam_jumps.h"
#include "tile/plan.h"

SeamJumps seam_jumps(const Plan &plan);
