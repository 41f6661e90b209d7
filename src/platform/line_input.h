// Reading typed lines, a character at a time, as they stream in.
//
// A line ends at an LF or at a CR.  A CR ends it at once, without waiting to
// see what follows, so that input with CR line ends (a pipe, a serial line)
// is answered line by line; an LF right after a CR belongs to the same line
// end and is dropped, also when it comes only with the next read.  The line
// end itself is never handed over.
//
// Nothing of a line is stored here: each character goes to the caller as it
// is read, so memory stays bounded however long the line.  An input in
// non-blocking mode is waited on (poll), never taken as ended; a read
// interrupted by a signal is resumed, unless the run has been asked to stop
// (signals.h), which ends the read as an error.  While key mode is on
// (keyboard.h) the terminal is put back in line mode for the read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

enum class LineRead {
    line,   // a line was read (a last line without a line end counts)
    end,    // the input ended before any character of a new line
    error,  // the input could not be read; errno says why
};

// Reads one line from `in`, handing each of its characters to `take`.
LineRead read_line_chars(std::FILE *in, const std::function<void(char)> &take);

// True when `in` is a terminal (what is typed there is echoed by it).
bool is_terminal(std::FILE *in);

// Reads one line into `buf`, always zero-terminated: at most `size` - 1
// characters are kept, the rest of a longer line is read and discarded, so
// it never becomes the next line.  Returns false, with `buf` empty, when no
// line could be read.
bool read_line(char *buf, std::size_t size, std::FILE *in = stdin);
