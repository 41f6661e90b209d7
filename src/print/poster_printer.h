// The printed poster: poster.pdf, to print, and poster.png, to look at,
// made from the tiles as they become ready.
//
//   PosterPrinter printer(layout, tiles, files, pool);
//   for every tile, once its picture can be had from `tiles`:
//       printer.add_tile(number);     // returns at once
//   PrintedPoster done = printer.finish();
//
// The pool's workers (platform/work_pool.h) take each added tile from the
// source (or make its picture from what the caller gives), compress it for
// the PDF (Group 4, kept in a scratch file beside the PDF) and reduce it
// into the preview, while the caller goes on.  At
// most three tiles are in hand at once, each holding its picture (6656 x
// 4584 pixels are 3.8 MB), and the preview's counts take 2 bytes a preview
// pixel (5.5 MB), whatever the poster's size; the queue of added tiles holds
// only their numbers.  Those counts make the map's preview, which is
// poster.png too unless the layout asks for another width: poster.png is
// then made once every tile is coded, band by band from the spool, and
// written as it is compressed (wide_preview.h).  Without workers, `add_tile` encodes the tile itself.
// The PDFs (pdf_document.h) are written by workers while the tiles are
// computed, each tile's image as soon as the tile is coded (from memory
// while its Group 4 waits there for the tile's page, from the spool
// afterwards, but for the last tile's, which stays in memory unless a wide
// preview is to read the spool); the thread that writes one does other
// work of the pool while it waits for the next tile.  `finish` waits for
// the tiles, helping, and for the files: the PNG (preview.h) and, without workers or
// under a limit on the address space, the PDFs are written then.  Each file
// is written under a temporary name, made with the first file written, and
// renamed once every file is whole (platform/output_file.h).
//
// Failures end the run (platform/fatal.h), after the workers have stopped
// and with nothing left under the final names of the files not yet renamed:
// a tile that cannot be had, or that was never added, with its source's
// message and kExitTileRefused (platform/exit_status.h); a file that cannot
// be created or written, with fail_write (platform/failure_reports.h:
// status 3, the file and the reason); memory that cannot be had, with
// kExitNoMemory and one line naming the printed poster.
// A stop signal, or the first Ctrl-C (platform/signals.h
// `stop_or_interrupt_asked`), drops the printed poster at once: the workers
// take no more of its work, the piece in hand ends at its next step (a band,
// a few of the preview's rows, a piece of a file or a tile's image in the
// PDF), and `finish` removes the temporary files, every earlier file
// standing; a stop then ends the run (128 + the signal), the first Ctrl-C
// returns a poster cut short.
// Destroying a printer that did not finish writes nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/work_pool.h"
#include "print/poster_layout.h"
#include "print/tile_source.h"

// The files to write; an empty name writes no such file.
struct PrintFiles {
    std::string pdf = "poster.pdf";
    std::string png = "poster.png";
    std::string single_sheet;  // the whole poster on one page: on request only
};

// What `finish` wrote.
struct PrintedPoster {
    bool cut_short = false;  // the first Ctrl-C came before the files replaced the earlier ones: none did
    int n = 0;
    PrintFiles files;
    PosterLayout layout;  // its sheets, paper and single sheet
};

class PosterPrinter {
public:
    // `tiles` and `pool` must outlive the printer.
    PosterPrinter(const PosterLayout &layout, const TileSource &tiles, const PrintFiles &files, WorkPool &pool);
    ~PosterPrinter();
    PosterPrinter(const PosterPrinter &) = delete;
    PosterPrinter &operator=(const PosterPrinter &) = delete;

    // Tile `number` (0 to n * n - 1) is ready in the source; or, when `rows`
    // are given, its picture is made by them, which outlive nothing of the
    // caller's.
    void add_tile(int number, std::unique_ptr<const PictureRows> rows = nullptr);

    // A tile added with its rows has its own page on disk: only then does
    // the spool, which takes room beside the tiles, take its Group 4
    // (until then it waits in memory).  `finish` takes every tile as on
    // disk.
    void tile_on_disk(int number);

    // A tile added is not the one the printed poster must show (`message`
    // names it): `finish` ends the run as for a tile refused by the source.
    void refuse_tile(const std::string &message);

    PrintedPoster finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The files in `directory` ("" or "." for the current one): poster.pdf,
// poster.png and, when asked for, poster-grand-format.pdf.
PrintFiles print_files_in(const std::string &directory, bool single_sheet);
