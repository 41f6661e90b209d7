#include "frachead/poster_print.h"

#include "print/print_from_tiles.h"
#include "print/print_messages.h"

PosterLayout print_layout(const Plan &plan) {
    const TileWindow tile = tile_window(plan, 0, 0);
    return poster_layout(plan.nr, tile.LX, tile.LY, plan.dpi, plan.pr, plan.pi, plan.marger, plan.margei);
}

void print_existing_tiles(const std::string &directory, uint16_t n, bool single_sheet, int threads) {
    print_ready_line(print_from_tiles(print_layout(make_plan(n)), directory, print_files_in(directory, single_sheet),
                                      threads));
}
