// A tile as an image job: its description file, and the check that the job
// the manager opened really is this tile.
#pragma once

#include <string>

#include "tile/plan.h"
#include "inclus/gestfich.h"

// Writes "defs.txt": the tile number, "LX LY 0 LY-1 29.700000 21.000000" and
// the comment naming the window (no line end).  The file replaces the earlier
// one once whole (platform/output_file.h).  Stops the run with status 3 when
// it cannot be written.
void write_job_description(const Plan &plan, const TileWindow &tile);

// The description's comment for `tile`, which its job header keeps:
// "Z3-1=0..Image nnn.. dr:%.4f fr:%.4f di:%.4f fi:%.4f", naming its window.
std::string job_comment(const TileWindow &tile);

// The job must cover the tile's samples, line 0 to LY - 1 of LX by LY, with
// its position inside them: a job continued from a header of another shape
// would give a bitmap of mixed rows.  Stops the run with status 2 otherwise.
void check_job_geometry(const Image &image, const TileWindow &tile);
