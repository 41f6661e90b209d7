#include "frachead/poster.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "frachead/exit_status.h"
#include "frachead/job_cleanup.h"
#include "frachead/run_setup.h"
#include "frachead/tile_page.h"
#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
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

// One tile: its line, its job, its walk and its page.
void run_tile(const Plan &plan, const TileWindow &tile, TileWalker &walker, Image &image,
              const BmpHeader &page_header) {
    print_tile_line(tile);
    write_job_description(plan, tile);
    prepare(image);
    initialisation(image);
    check_job_geometry(image, tile);
    walker.walk(image, tile);
    // The workers go on with the next tile while this one is closed and its
    // page written.
    TileWindow next;
    if (next_tile(plan, tile.i, tile.j, next)) walker.prefetch(next);
    finish(image);
    // A stop signal ends the run here, with the job's files in agreement.
    exit_if_stop_requested();
    write_tile_page(image, tile, page_header);
    exit_if_stop_requested();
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
    // Every tile of this run starts as a new job.
    remove_job_files();
    report_other_pages(plan.nr * plan.ni);

    keyboard_begin();
    signals_tile_phase(true);
    Image image;
    try {
        TileWalker walker(run.walk);
        warn_of_missing_workers(walker.pool());
        for (uint16_t i = 0; i < plan.nr; ++i)
            for (uint16_t j = 0; j < plan.ni; ++j) run_tile(plan, tile_window(plan, i, j), walker, image, page_header);
    } catch (const std::bad_alloc &) {
        // The allocations the run needs report themselves; this is for the
        // small ones on the way, which must not end it without a word.
        fail_no_memory(&image, "poursuivre le calcul");
    }
    print_closing_messages(plan);
    con_flush();
    signals_tile_phase(false);
    keyboard_end();
    // A first Ctrl-C cut the run short (130), or a stop came after the last
    // tile's check (a closed output pipe at the closing messages, say).
    return finished_run_status(kExitOk);
}
