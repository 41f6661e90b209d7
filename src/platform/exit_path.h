// The exit path: what every exit() does (a return from main included), once
// a module has registered its clean-up.  Its steps run in this order:
//
// 1. The worker threads still there take no more work, and the pieces in
//    their hands are finished, so that nothing of theirs runs while the rest
//    of the exit path and the libraries' own clean-up do (work_pool.h).
// 2. The files being removed on threads of their own are gone
//    (late_removal.h).
// 3. The terminal is put back as it was found, with the keys still pending
//    discarded (the keyboard registers this when key mode is first entered,
//    keyboard.h).
// 4. The console's output is written out and standard output closed (the
//    console registers this when it first prints, console.h).  When
//    standard output could not be written or closed (a full disk, a closed
//    descriptor; a closed pipe is a stop, not a failure), one line on
//    standard error says so.
//
// A step that fails returns the status the run must end with
// (`kExitStandardOutput`): a run that would have ended well ends with it
// instead, its temporary files removed (temporary_files.h); a failure or a
// stop keeps its own status (`choose_exit_status`).
#pragma once

enum class ExitStep { workers, removals, terminal, output };

// A step's clean-up: 0, or the status the run must end with.
using ExitCleanup = int (*)();

// Sets the clean-up of `step`; the first call registers the exit path with
// atexit().  Call again with the same clean-up as often as convenient.
void exit_path_add(ExitStep step, ExitCleanup cleanup);

// Ends the program through exit() with `status`, the exit path run first
// rather than among the other exit handlers: the clean-up of a library
// loaded after the exit path was registered (platform/library_load.h) runs
// before it would, and must find no worker still in that library's code.
[[noreturn]] void exit_through_path(int status);

// Records the status the program is about to exit with, when it is not 0 (a
// failure, a stop), so that the exit path keeps it.  Async-signal-safe.
void choose_exit_status(int status);
