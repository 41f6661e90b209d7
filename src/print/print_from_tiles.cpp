#include "print/print_from_tiles.h"

#include "geometry/tile_numbers.h"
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
    // Row after row of tiles from the top: the preview's rows become final
    // from the first row of tiles on, and are compressed meanwhile.
    for (int row = 0; row < layout.n; ++row)
        for (int column = 0; column < layout.n; ++column) printer.add_tile(tile_number(layout.n, column, row));
    return printer.finish();
}
