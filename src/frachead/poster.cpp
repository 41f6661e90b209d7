#include "frachead/poster.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "frachead/job_cleanup.h"
#include "frachead/poster_print.h"
#include "frachead/run_setup.h"
#include "frachead/tile_page.h"
#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/exit_path.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include "print/poster_printer.h"
#include "print/print_messages.h"
#include "print/tile_bitmaps.h"
#include "tile/plan.h"
#include "tile/tile_job.h"
#include "tile/tile_walk.h"

namespace {

// Fewer workers than asked for is no failure: the run goes on with those the
// system gave, down to the walk alone, and says so once.
void warn_of_missing_workers(const WorkerPool &pool) {
    if (pool.threads_created() >= pool.threads_wanted()) return;
    std::fprintf(stderr, "Seuls %d des %d threads de calcul ont pu être créés (%s) ; le calcul continue avec %s.\n",
                 pool.threads_created(), pool.threads_wanted(), std::strerror(pool.creation_error()),
                 pool.threads_created() > 0 ? "eux" : "un seul thread");
}

// The tile after column i, row j in the tile loop's order (the rows of a
// column from the bottom, then the next column); false after the last one.
bool next_tile(const Plan &plan, uint16_t i, uint16_t j, TileWindow &next) {
    if (j + 1 < plan.ni) {
        next = tile_window(plan, i, static_cast<uint16_t>(j + 1));
        return true;
    }
    if (i + 1 < plan.nr) {
        next = tile_window(plan, static_cast<uint16_t>(i + 1), 0);
        return true;
    }
    return false;
}

// One tile: its line, its job, its walk and its page.  True when a key cut
// the tile short.
bool run_tile(const Plan &plan, const TileWindow &tile, TileWalker &walker, Image &image,
              const BmpHeader &page_header) {
    print_tile_line(tile);
    write_job_description(plan, tile);
    prepare(image);
    initialisation(image);
    check_job_geometry(image, tile);
    const bool cut_short = walker.walk(image, tile);
    // The workers go on with the next tile while this one is closed and its
    // page written.
    TileWindow next;
    if (next_tile(plan, tile.i, tile.j, next)) walker.prefetch(next);
    finish(image);
    // A stop signal ends the run here, with the job's files in agreement.
    exit_if_stop_requested();
    write_tile_page(image, tile, page_header);
    exit_if_stop_requested();
    return cut_short;
}

}  // namespace

int poster_main(int argc, char **argv) {
    signals_install();
    RunSetup run;
    if (const int status = set_up_run(argc, argv, run); status != kRunGoesOn) {
        // The exit path keeps a refusal's status even if standard output fails.
        choose_exit_status(status);
        return status;
    }

    const Plan plan = make_plan(run.size);
    print_plan_line(plan);
    // A template the pages cannot use stops the run before anything is
    // computed or removed.
    const BmpHeader page_header = load_template(run.template_path.c_str());
    // The printed poster is made while the tiles are computed, from each
    // bitmap once it is written; a key that cuts the run short leaves tiles
    // that are not the poster, and so no PDF.  A file of it that could not
    // be written is found before the first tile, not after the last.
    const bool printing = !run.command_line.no_pdf;
    const PrintFiles print_files = print_files_in(".", run.command_line.single_sheet);
    if (printing) check_print_files_writable(print_files);
    // Every tile of this run starts as a new job, and nothing of a killed
    // run's files stays hidden.
    remove_leftover_temporaries();
    remove_job_files();
    report_other_pages(plan.nr * plan.ni);

    keyboard_begin();
    signals_tile_phase(true);
    Image image;
    const PosterLayout layout = print_layout(plan, run.command_line.paper);
    const TileBitmaps bitmaps(".", layout);
    std::unique_ptr<PosterPrinter> printer;
    bool cut_short = false;
    try {
        if (printing) printer.reset(new PosterPrinter(layout, bitmaps, print_files, kRunPrintThreads));
        TileWalker walker(run.walk);
        warn_of_missing_workers(walker.pool());
        for (uint16_t i = 0; i < plan.nr; ++i) {
            for (uint16_t j = 0; j < plan.ni; ++j) {
                const TileWindow tile = tile_window(plan, i, j);
                if (run_tile(plan, tile, walker, image, page_header)) cut_short = true;
                if (printer && !cut_short) printer->add_tile(tile.number);
            }
        }
    } catch (const std::bad_alloc &) {
        // The allocations the run needs report themselves; this is for the
        // small ones on the way, which must not end it without a word.
        fail_no_memory("poursuivre le calcul");
    }
    // Written before the closing messages, so that a failure comes before them.
    PrintedPoster printed;
    if (printer && !cut_short) {
        printed = printer->finish();
        cut_short = printed.cut_short;
    }
    print_closing_messages(plan);
    if (printer && cut_short) print_cut_short_line(print_files);
    if (printer && !cut_short) print_ready_line(printed);
    // What this run did not make, a file of an earlier poster, is named.
    report_old_print_files(".", printer && !cut_short ? printed.files : PrintFiles{"", "", ""});
    con_flush();
    signals_tile_phase(false);
    keyboard_end();
    // A first Ctrl-C cut the run short (130), or a stop came after the last
    // tile's check (a closed output pipe at the closing messages, say).
    return finished_run_status(kExitOk);
}
