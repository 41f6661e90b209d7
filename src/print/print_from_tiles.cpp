#include "print/print_from_tiles.h"

#include "platform/exit_status.h"
#include "platform/fatal.h"
#include "print/tile_bitmaps.h"

PrintedPoster print_from_tiles(const PosterLayout &layout, const std::string &directory, const PrintFiles &files,
                               int threads) {
    const TileBitmaps tiles(directory, layout);
    std::string message;
    for (int number = 0; number < layout.n * layout.n; ++number)
        if (!tiles.check(number, message)) fail(kExitTileRefused, "%s", message.c_str());
    WorkPool pool(threads);
    PosterPrinter printer(layout, tiles, files, pool);
    // In the pages' order, rows from the top: the preview's rows become final
    // from the first row of tiles on, and are compressed meanwhile.
    for (int page = 1; page <= layout.n * layout.n; ++page) printer.add_tile(place_of_page(layout, page).number);
    return printer.finish();
}
