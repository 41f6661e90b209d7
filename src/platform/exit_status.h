// The program's exit statuses, all of them in one table, grouped by the
// module whose failures end with them; the README's table of exit statuses
// says the same for users.  A run ended by a signal n exits with 128 + n
// (signals.h).
#pragma once

enum ExitStatus : int {
    // The entry (src/frachead/).
    kExitOk = 0,          // the poster is done
    kExitNoAnswer = 4,    // standard input ended before a poster size was given
    kExitBusy = 6,        // another run works in the directory (or it cannot be locked)
    kExitUsage = 64,      // the command line is refused, or -C's directory cannot be entered
    kExitBitmap = 254,    // a tile bitmap cannot be created
    kExitTemplate = 255,  // the BMP template cannot be found, opened or read, or is refused

    // The job manager (inclus/gestfich.h), and every stage that reports the
    // same failures (failure_reports.h).
    kExitNoMemory = 1,     // a buffer the run needs cannot be allocated (fail_no_memory)
    kExitJobFinished = 1,  // the job to be continued is already finished ("Image déja terminée")
    kExitDataFile = 2,     // a data file cannot be opened, or a job description or header is refused
    kExitWrite = 3,        // a file cannot be written, flushed or closed

    // Standard output could not be written or closed (exit_path.h): the
    // status of any file that cannot be written.
    kExitStandardOutput = kExitWrite,

    // The printed poster (print/tile_bitmaps.h, print/pdf_fonts.h).
    kExitTileRefused = 5,  // a tile bitmap that is missing or refused
    kExitFont = 7,         // a font of the printed poster cannot be read
};
