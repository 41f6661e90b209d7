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
#include "platform/address_reserve.h"
#include "platform/console.h"
#include "platform/exit_path.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/keyboard.h"
#include "platform/late_removal.h"
#include "platform/signals.h"
#include "platform/work_pool.h"
#include "print/poster_printer.h"
#include "print/print_messages.h"
#include "print/tile_bitmaps.h"
#include "tile/plan.h"
#include "tile/tile_job.h"
#include "tile/tile_walk.h"

namespace {

// Fewer workers than asked for is no failure: the run goes on with those the
// system gave, down to the walk alone, and says so once.
void warn_of_missing_workers(const WorkPool &pool) {
    if (pool.threads_created() >= pool.threads_wanted()) return;
    std::fprintf(stderr, "Seuls %d des %d threads de calcul ont pu être créés (%s) ; le calcul continue avec %s.\n",
                 pool.threads_created(), pool.threads_wanted(), std::strerror(pool.creation_error()),
                 pool.threads_created() > 0 ? "eux" : "un seul thread");
}

// Tiles computed ahead while the run gets ready for the first: removing the
// job files of an earlier 10 x 10 poster takes the time of a few tiles.
constexpr int kTilesAheadAtStart = 6;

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

// Whether `tile` is the last of the tile loop or the one before it.
bool among_last_two(const Plan &plan, const TileWindow &tile) {
    TileWindow next, after_next;
    return !next_tile(plan, tile.i, tile.j, next) || !next_tile(plan, next.i, next.j, after_next);
}

// The page handed to the printed poster when the walk starts.
struct EarlyPage : LinesWatcher {
    PosterPrinter *printer;
    int number;
    const BmpHeader &header;
    bool added = false;
    EarlyPage(PosterPrinter *p, int n, const BmpHeader &h) : printer(p), number(n), header(h) {}
    void started(const std::shared_ptr<const LineBatch> &lines) override {
        printer->add_tile(number, std::make_unique<PagePicture>(lines, header));
        added = true;
    }
};

// One tile: its line, its job, its walk and its page, and the page handed
// to the printed poster (when there is one and no key has cut the run short
// yet).  True when a key cut the tile short.
bool run_tile(const Plan &plan, const TileWindow &tile, TileWalker &walker, WorkPool &pool, Image &image,
              const BmpHeader &page_header, PosterPrinter *printer, const TileBitmaps &bitmaps) {
    print_tile_line(tile);
    write_job_description(plan, tile);
    prepare(image);
    initialisation(image);
    check_job_geometry(image, tile);
    // The workers go on with the next tiles once this one's lines are all
    // taken, and while it is closed and its page written: two of them, so
    // that they never wait while the main thread catches up on tiles they
    // computed ahead.
    TileWindow next, after_next;
    const bool has_next = next_tile(plan, tile.i, tile.j, next);
    const bool has_after_next = has_next && next_tile(plan, next.i, next.j, after_next);
    // The last two tiles' pages go to the printed poster as their lines are
    // computed, from both ends from the time they are prefetched: the end
    // of the run waits for the preview's rows, compressed from the top, and
    // a tile's last lines give the top of its page.  The second-last tile's
    // rows let the compression start while the last one is computed.
    const bool new_job = image.size == 0 && image.nextx == 0 && image.nexty == 0;
    EarlyPage early(printer, tile.number, page_header);
    WalkBesides besides;
    besides.next[0] = has_next ? &next : nullptr;
    besides.next[1] = has_after_next ? &after_next : nullptr;
    besides.from_both_ends[0] = printer && has_next && among_last_two(plan, next);
    besides.from_both_ends[1] = printer && has_after_next && among_last_two(plan, after_next);
    besides.watcher = printer && among_last_two(plan, tile) && new_job ? &early : nullptr;
    const bool cut_short = walker.walk(image, tile, besides);
    // After the last walk only the printed poster, if any, has work for the
    // workers: without it they end while the last page is written.
    const std::shared_ptr<const LineBatch> lines = walker.whole_tile_lines();
    if (!has_next) {
        walker.let_go_of_lines();
        if (!printer) pool.wind_down();
    }
    finish(image);
    // A stop signal ends the run here, with the job's files in agreement.
    exit_if_stop_requested();
    // When the data file holds exactly the lines of the walk, the printed
    // poster makes the page's picture from them while the page is written.
    const bool from_lines = printer && !cut_short && lines &&
                            image.size == static_cast<uint32_t>(tile.LX / 8) * static_cast<uint32_t>(tile.LY);
    if (from_lines && !early.added) printer->add_tile(tile.number, std::make_unique<PagePicture>(lines, page_header));
    // A page handed over early whose job turned out otherwise is not the tile.
    if (early.added && !cut_short && !from_lines) {
        std::string message;
        bitmaps.check(tile.number, message);
        printer->refuse_tile(message);
    }
    const uint32_t rows = write_tile_page(image, tile, page_header);
    exit_if_stop_requested();
    if (printer && !cut_short && !from_lines) printer->add_tile(tile.number);
    if (printer && !cut_short) printer->tile_on_disk(tile.number);
    // A page of other rows than its lines' held more than this walk wrote:
    // it is not the tile, and the printed poster refuses it as it refuses
    // any page of the wrong size.
    if (from_lines && rows != static_cast<uint32_t>(tile.LY)) {
        std::string message;
        bitmaps.check(tile.number, message);
        printer->refuse_tile(message);
    }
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
    // The PDF writers load (print/pdf_writers.h) while the workers start on
    // the first tiles; under a limit on the address space, before the
    // workers take their share of it.  Fonts that cannot be read stop the
    // run before its plan is shown.
    const bool printing = !run.command_line.no_pdf;
    const bool writers_first = printing && address_space_limited();
    if (writers_first) check_print_fonts();
    // One pool for the lines of the tiles and the work of the printed poster.
    // Its workers start on the first tile while the run gets ready for it:
    // they only compute, into memory that no file sees before the tile's
    // job is open.
    WorkPool pool(run.walk.threads);
    std::unique_ptr<TileWalker> walker;
    try {
        walker.reset(new TileWalker(run.walk, pool));
        // The first tiles, as many as the clean-up of a large earlier poster
        // may take the time of: nothing else is held in memory yet.
        TileWindow tile = tile_window(plan, 0, 0), next;
        for (int k = 0; k < kTilesAheadAtStart; ++k) {
            const bool last = !next_tile(plan, tile.i, tile.j, next);
            walker->prefetch(tile, printing && among_last_two(plan, tile));
            if (last) break;
            tile = next;
        }
    } catch (const std::bad_alloc &) {
        walker.reset();  // tried again below, where a failure is reported
    }
    if (printing && !writers_first) check_print_fonts();
    print_plan_line(plan);
    // A template the pages cannot use stops the run before anything is
    // computed or removed.
    const BmpHeader page_header = load_template(run.template_path.c_str());
    // The printed poster is made while the tiles are computed, from each
    // bitmap once it is written; a key that cuts the run short leaves tiles
    // that are not the poster, and so no PDF.  A file of it that could not
    // be written is found before the first tile, not after the last.
    const PrintFiles print_files = print_files_in(".", run.command_line.single_sheet);
    if (printing) check_print_files_writable(print_files);
    // Every tile of this run starts as a new job, and nothing of a killed
    // run's files stays hidden.  The files that the run removes or replaces
    // are freed on a thread kept for the whole run (platform/late_removal.h).
    prepare_removals();
    remove_leftover_temporaries();
    remove_job_files();
    report_other_pages(plan.nr * plan.ni);

    keyboard_begin();
    signals_tile_phase(true);
    Image image;
    const PosterLayout layout = print_layout(plan, run.command_line.paper, run.command_line.choices);
    const TileBitmaps bitmaps(".", layout);
    warn_of_missing_workers(pool);
    std::unique_ptr<PosterPrinter> printer;
    bool cut_short = false;
    try {
        if (printing) printer.reset(new PosterPrinter(layout, bitmaps, print_files, pool));
        if (!walker) walker.reset(new TileWalker(run.walk, pool));
        for (uint16_t i = 0; i < plan.nr; ++i) {
            for (uint16_t j = 0; j < plan.ni; ++j) {
                const TileWindow tile = tile_window(plan, i, j);
                if (run_tile(plan, tile, *walker, pool, image, page_header, cut_short ? nullptr : printer.get(),
                             bitmaps))
                    cut_short = true;
            }
        }
        walker.reset();
    } catch (const std::bad_alloc &) {
        // The allocations the run needs report themselves; this is for the
        // small ones on the way, which must not end it without a word.
        fail_no_memory("poursuivre le calcul");
    }
    // The last page stands: the thread ends once it has freed what the
    // tiles replaced, unless the printed poster still holds it.
    release_removals();
    // Written before the closing messages, so that a failure comes before them.
    PrintedPoster printed;
    if (printer && !cut_short) {
        printed = printer->finish();
        cut_short = printed.cut_short;
    }
    // A stop that came once the files stood ends the run before a word of
    // it; later, before the ready line, which a stopped run never prints.
    exit_if_stop_requested();
    print_closing_messages(plan);
    if (printer && cut_short) print_cut_short_line(print_files);
    if (printer && !cut_short) {
        exit_if_stop_requested();
        print_ready_line(printed);
    }
    // What this run did not make, a file of an earlier poster, is named.
    report_old_print_files(".", printer && !cut_short ? printed.files : PrintFiles{"", "", ""});
    con_flush();
    signals_tile_phase(false);
    keyboard_end();
    // A first Ctrl-C cut the run short (130), or a stop came after the last
    // tile's check (a closed output pipe at the closing messages, say).
    return finished_run_status(kExitOk);
}
