#include "frachead/poster.h"

#include "tile/plan.h"
#include "frachead/question.h"
#include "frachead/run_settings.h"
#include "tile/tile_bitmap.h"
#include "tile/tile_job.h"
#include "tile/tile_walk.h"
#include "frachead/exit_status.h"
#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "frachead/job_cleanup.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "frachead/poster_print.h"
#include "print/poster_printer.h"
#include "print/print_messages.h"
#include "print/tile_bitmaps.h"

int poster_main() {
    signals_install();
    const WalkOptions walk = run_settings_from_environment();
    const uint16_t n = ask_poster_size();
    if (n == 0) fail(kExitNoAnswer, "Aucune taille de poster n'a été donnée : fin de l'entrée.");

    const Plan plan = make_plan(n);
    print_plan_line(plan);
    // Every tile of this run starts as a new job.
    remove_job_files();

    keyboard_begin();
    signals_tile_phase(true);
    TileWalker walker(walk);
    Image image;
    // The printed poster is made while the tiles are computed, from each
    // bitmap once it is written; a key that cuts the run short leaves tiles
    // that are not the poster, and so no PDF.
    const PosterLayout layout = print_layout(plan);
    const TileBitmaps bitmaps(".", layout);
    const PrintFiles print_files;
    PosterPrinter printer(layout, bitmaps, print_files, kRunPrintThreads);
    bool cut_short = false;
    for (uint16_t i = 0; i < plan.nr; ++i) {
        for (uint16_t j = 0; j < plan.ni; ++j) {
            const TileWindow tile = tile_window(plan, i, j);
            print_tile_line(tile);
            write_job_description(plan, tile);
            prepare(image);
            initialisation(image);
            check_job_geometry(image, tile);
            if (walker.walk(image, tile)) cut_short = true;
            // The workers go on with the next tile while this one is closed
            // and its bitmap written.
            const bool last_column = i + 1 == plan.nr, last_row = j + 1 == plan.ni;
            if (!(last_column && last_row))
                walker.prefetch(tile_window(plan, static_cast<uint16_t>(last_row ? i + 1 : i),
                                            static_cast<uint16_t>(last_row ? 0 : j + 1)));
            finish(image);
            // A stop signal ends the run here, with the job's files in agreement.
            exit_if_stop_requested();
            write_tile_bitmap(image, tile.LX, tile.LY);
            exit_if_stop_requested();
            if (!cut_short) printer.add_tile(tile.number);
        }
    }
    // Written before the closing messages, so that a failure comes before them.
    PrintedPoster printed;
    if (!cut_short) printed = printer.finish();
    print_closing_messages(plan);
    if (cut_short) print_cut_short_line(print_files);
    else print_ready_line(printed);
    con_flush();
    signals_tile_phase(false);
    keyboard_end();
    return kExitOk;
}
