// Signals: what ends a run, and how.  Every handler of the program is
// installed here.
//
// Every signal whose default action ends the process is handled, so that
// the terminal is always put back first (keyboard.h, through
// `signals_guard_terminal`):
//
// - Outside the tile phase (while the question is asked, say) such a signal
//   ends the program at once with 128 + its number, the terminal restored
//   and the keys still pending discarded.
// - During the tile phase the first Ctrl-C counts as a key press: the tile
//   in progress stops and the run finishes short but whole, then exits with
//   130 (`finished_run_status`).  Any other such signal (a second Ctrl-C,
//   SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, the real-time
//   signals, ...) asks the run to stop: the walk sees a key pending, the
//   driver sees `stop_signal`, saves the job in progress and exits with
//   128 + that signal.  Signals that come while the job is being saved
//   change nothing: the saving is never cut short, so the job header and
//   the data file always agree.
// - The handlers do not restart an interrupted call: a stop ends a blocked
//   write to standard output (console.h) or a blocked read.  A signal that
//   reaches a worker thread is passed on to the main thread, whose call it
//   must interrupt.
// - Crashing signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP,
//   SIGSYS) restore the terminal and keep their default action.
// - SIGPIPE is ignored: a write to a closed pipe fails with EPIPE instead,
//   and the console stops the run as SIGPIPE would (`stop_as_if_signalled`).
// - SIGXFSZ is ignored: a write past the file size limit fails and is
//   reported like any other.
// - Once key mode has been entered, Ctrl-Z (SIGTSTP) gives the shell its
//   terminal back as it was, then stops the program; when it is continued
//   (SIGCONT) it goes on where it was, in key mode again if the terminal is
//   its own.
// - Once the console has asked the terminal's width, SIGWINCH makes it ask
//   again (`terminal_resized`).
#pragma once

#include <signal.h>

// Installs the handlers of the signals that end a run, that crash it and
// that are ignored; call once at start, from the main thread.
void signals_install();

// The terminal's part in the handlers, given by the keyboard when it first
// enters key mode; both are async-signal-safe.  `restore` puts the
// terminal's settings back before the program ends or stops, `resume` sets
// key mode again when it is continued.  Installs the handlers of SIGTSTP and
// SIGCONT.  Call from the main thread.
void signals_guard_terminal(void (*restore)(), void (*resume)());

// True once after each change of the terminal's size.  The first call
// installs the handler of SIGWINCH and tells nothing of what came before.
bool terminal_resized();

// Marks the start and the end of the tile phase.
void signals_tile_phase(bool on);

// The signal that asked the run to stop, or 0.
int stop_signal();

// True once a signal asked the run to stop, or the first Ctrl-C cut it
// short: the work whose result the run would announce at its end (the
// printed poster's pages and files) is then of no use, and is dropped at its
// next step.  Any thread may ask, as often as it likes: one load.
bool stop_or_interrupt_asked();

// Asks the run to stop as the signal `signo` would have: in the tile phase
// the job in progress is saved first, elsewhere the program ends at once
// with 128 + `signo`, the terminal restored.
void stop_as_if_signalled(int signo);

// Exits with 128 + `stop_signal()` when a stop was asked; returns otherwise.
void exit_if_stop_requested();

// The status of a run that went on to its closing messages: 128 + the stop
// signal when a stop came after the last check, 130 when the first Ctrl-C
// cut the run short, else `status`.
int finished_run_status(int status);

// Holds back, in the calling thread, every signal that stops a run, for a
// few steps that must not be parted (the renames of files that appear
// together: output_set.h).  A signal that comes meanwhile waits, and is
// handled as usual once the hold ends; `stop_pending` tells whether one has
// come, or a stop or the first Ctrl-C came before.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld &) = delete;
    StopSignalsHeld &operator=(const StopSignalsHeld &) = delete;

    bool stop_pending() const;

private:
    sigset_t old_;
};
