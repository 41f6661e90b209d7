// Ending the run on a failure, and the program's exit statuses.
//
// A failure that stops the run goes through `fail`: it makes what the
// console already holds visible, starts a fresh line if one was open, prints
// the one-line message on standard error and exits with the status.  exit()
// flushes and closes the open streams (files written so far stay as they are)
// and puts the terminal back as it was found.
#pragma once

enum ExitStatus : int {
    kExitOk = 0,
    kExitNoMemory = 1,      // a buffer cannot be allocated
    kExitJobFinished = 1,   // the job to be continued is already finished
    kExitDataFile = 2,      // a job data file cannot be opened, or a job header is refused
    kExitWrite = 3,         // a file cannot be written, flushed or closed
    kExitNoAnswer = 4,      // standard input ended before a poster size was given
    kExitBitmap = 254,      // the tile bitmap cannot be created
    kExitTemplate = 255,    // the BMP template cannot be opened or read
};

// Prints the message (no line end needed) and exits with `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Exits with `status`, printing nothing (a buffer that cannot be had).
[[noreturn]] void fail_quietly(int status);

// A seam for fuzzing and tests that must survive a failure: when set, the
// hook runs after the message is printed and instead of exit(); it must not
// return (it throws, typically).  Null restores exit().
using FailHook = void (*)(int status);
void set_fail_hook(FailHook hook);
