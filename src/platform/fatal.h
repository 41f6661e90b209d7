// Ending the run on a failure.  The statuses belong to the modules that
// fail: the job manager's in gestfich.h, the tile bitmap's in
// tile/tile_bitmap.h, the entry's in frachead/exit_status.h.
//
// A failure that stops the run goes through `fail`: it makes what the
// console already holds visible, starts a fresh line if one was open, prints
// the one-line message on standard error and exits with the status.  exit()
// flushes and closes the open streams (files written so far stay as they are)
// and puts the terminal back as it was found.
#pragma once


// Prints the message (no line end needed) and exits with `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Exits with `status`, printing nothing (a buffer that cannot be had).
[[noreturn]] void fail_quietly(int status);

// A seam for fuzzing and tests that must survive a failure: when set, the
// hook runs after the message is printed and instead of exit(); it must not
// return (it throws, typically).  Null restores exit().
using FailHook = void (*)(int status);
void set_fail_hook(FailHook hook);
