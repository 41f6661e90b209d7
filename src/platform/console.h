// Console output: the one place that decides whether control sequences are
// written.
//
// Everything the program shows goes to standard output through these calls.
// When standard output is a terminal, `con_clear` clears the screen and puts
// the cursor at the top left, and `con_column` moves the cursor within the
// current row.  When it is not a terminal (a pipe, a log file), no control
// sequence is ever written: clearing writes nothing and a column move becomes
// a carriage return followed by spaces, so a log stays readable.
//
// Tests may redirect the console to any stream and say whether it counts as a
// terminal (`con_attach`); the program itself never calls that.
#pragma once

#include <cstdarg>
#include <cstdio>

// Sends console output to `out`, treated as a terminal when `is_tty`.
// Passing nullptr restores standard output with its real terminal status.
void con_attach(std::FILE *out, bool is_tty);

// True when console output goes to a terminal.
bool con_is_tty();

// Clears the screen, cursor to the top left.  On a non-terminal it only
// ends a line left open, so that what follows starts a line of its own.
void con_clear();

// Moves the cursor to column `column` (counted from 1) of the current row.
void con_column(int column);

// Prints formatted text; no line end is added.
void con_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void con_vprintf(const char *format, std::va_list args);

// Prints text as it stands; no line end is added.
void con_puts(const char *text);

// True when the last text printed did not end its line.
bool con_line_open();

// Makes what was printed visible now (after a partial line on a terminal).
void con_flush();

// For a line rewritten many times a second: on a terminal, makes it visible
// when the last refresh is long enough ago; elsewhere leaves it to buffering.
void con_refresh();
