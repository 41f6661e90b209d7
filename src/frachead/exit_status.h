// The entry's own exit statuses.  The job manager's (1 to 3) are in
// inclus/gestfich.h; a run ended by a signal n exits with 128 + n.  The
// README's table lists them all.
#pragma once

enum EntryExit : int {
    kExitOk = 0,        // the poster is done
    kExitNoAnswer = 4,  // standard input ended before a poster size was given
    kExitBusy = 6,      // another run works in the directory (or it cannot be locked)
    kExitUsage = 64,    // the command line is refused, or -C's directory cannot be entered
    kExitBitmap = 254,    // a tile bitmap cannot be created
    kExitTemplate = 255,  // the BMP template cannot be found, opened or read, or is refused
};
