// Console output: the one place that decides whether control sequences are
// written, and the one writer of standard output.
//
// Everything the program shows goes to standard output through these calls.
// Three kinds of console:
// - A terminal: `con_clear` clears the screen and puts the cursor at the top
//   left, and `con_progress` rewrites the progress line in place, moving the
//   cursor within the current row.
// - A terminal that takes no control sequences (TERM unset, empty or
//   "dumb"): no escape is ever written; clearing only ends a line left open,
//   and the progress line is rewritten after a carriage return.
// - No terminal (a pipe, a log file): no control sequence and no carriage
//   return; clearing only ends a line left open, and each progress line
//   given is a line of its own, so a log stays plain text.
// On a terminal the progress line is cut to the terminal's width in columns
// (asked again after every change of size; a width of 0 is unknown and cuts
// nothing), so that it never wraps into new rows.
//
// Output is written with write(2), every byte of it, a short write resumed,
// at the latest at each line end and whenever `con_flush` asks; a rewritten
// progress line is made visible at most every 40 ms.  A write that fails
// gives output up: nothing more is written, and the exit path (exit_path.h)
// reports it.  A closed pipe (EPIPE) stops the run as SIGPIPE would
// (signals.h).  Once the run has been asked to stop, what cannot be written
// within a moment is given up, so that a reader who went away cannot hold
// up the saving of the job; a stop signal also ends a write that is blocked.
//
// Tests may redirect the console to any stream and say what kind it is
// (`con_attach`); the program itself never calls that.
#pragma once

#include <cstdarg>
#include <cstdio>

// Sends console output to `out`: a terminal when `is_tty` (taking control
// sequences when `escapes`, `columns` wide, 0 for unknown), else a log.
// Passing nullptr restores standard output with its real kind and width.
void con_attach(std::FILE *out, bool is_tty, bool escapes = true, int columns = 0);

// True when console output goes to a terminal.
bool con_is_tty();

// Clears the screen, cursor to the top left.  Elsewhere it only ends a line
// left open, so that what follows starts a line of its own.
void con_clear();

// The progress line `text` (no line end), from column `column` (counted from
// 1): rewritten in place on a terminal, a line of its own on a log.
void con_progress(int column, const char *text);

// Prints formatted text; no line end is added.
void con_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void con_vprintf(const char *format, std::va_list args);

// Prints text as it stands; no line end is added.
void con_puts(const char *text);

// True when the last text printed did not end its line.
bool con_line_open();

// Makes what was printed visible now (after a partial line on a terminal).
void con_flush();

// For the exit path: writes out what is left and closes standard output.
// Returns 0, or the errno of the first write or close of standard output
// that failed (a closed pipe and output given up at a stop are no failure).
int con_close();
