// Ending the run: on a failure, and what every exit does.  The statuses are
// in exit_status.h; the failures that several stages report alike are in
// failure_reports.h.
//
// A failure that stops the run goes through `fail`: it makes what the
// console already holds visible, starts a fresh line if one was open, prints
// the one-line message on standard error and exits with the status.  exit()
// flushes and closes the open streams (files written so far stay as they are)
// and runs the exit path.
//
// The exit path, run by every exit() (a return from main included) once it
// is installed: the terminal is put back as it was found, with the keys
// still pending discarded (keyboard.h); the console's output is written out
// and standard output closed (console.h).  When standard output could not be
// written or closed (a full disk, a closed descriptor; a closed pipe is a
// stop, not a failure), one line on standard error says so, and a run that
// would have ended well ends with `kExitStandardOutput` instead; a failure
// or a stop keeps its own status.
#pragma once

// Prints the message (no line end needed) and exits with `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A seam for fuzzing and tests that must survive a failure: when set, the
// hook runs after the message is printed and instead of exit(); it must not
// return (it throws, typically).  Null restores exit().
using FailHook = void (*)(int status);
void set_fail_hook(FailHook hook);

// Registers the exit path with atexit(), once; later calls do nothing.  The
// console and the keyboard call it when they are first used.
void exit_path_install();

// Records the status the program is about to exit with, when it is not 0 (a
// failure, a stop), so that the exit path keeps it.  Async-signal-safe.
void choose_exit_status(int status);
