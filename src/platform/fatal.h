// Ending the run on a failure.  The statuses are in exit_status.h; the
// failures that several stages report alike are in failure_reports.h.
//
// A failure that stops the run goes through `fail`: it makes what the
// console already holds visible, starts a fresh line if one was open, prints
// the one-line message on standard error and exits with the status.  exit()
// flushes and closes the open streams (files written so far stay as they are)
// and runs the exit path (exit_path.h).
#pragma once

// Prints the message (no line end needed) and exits with `status`.
[[noreturn]] void fail(int status, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A seam for fuzzing and tests that must survive a failure: when set, the
// hook runs after the message is printed and instead of exit(); it must not
// return (it throws, typically).  Null restores exit().
using FailHook = void (*)(int status);
void set_fail_hook(FailHook hook);
