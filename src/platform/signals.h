// Interrupts and termination signals.
//
// Outside the tile phase (while the question is asked, say) Ctrl-C, SIGTERM
// and SIGHUP end the program at once with status 128 + the signal number,
// the terminal restored.  During the tile phase the first Ctrl-C counts as a
// key press: the tile in progress stops and the run finishes short but
// whole.  A second Ctrl-C, SIGTERM or SIGHUP asks the run to stop: the
// driver sees `stop_signal`, saves the job in progress and exits with
// 128 + that signal; yet another such signal exits at once.  Crashing signals
// and a broken output pipe restore the terminal and keep their default
// action.  SIGXFSZ is ignored: a write past the file size limit fails and is
// reported like any other.
#pragma once

// Installs the handlers; call once at start.
void signals_install();

// Marks the start and the end of the tile phase.
void signals_tile_phase(bool on);

// The signal that asked the run to stop, or 0.
int stop_signal();

// Exits with 128 + `stop_signal()` when a stop was asked; returns otherwise.
void exit_if_stop_requested();
