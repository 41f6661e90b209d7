// Reading one typed line, bounded.
//
// A line is read up to its line end.  At most `size` - 1 characters are kept
// and the buffer is always zero-terminated; the rest of a longer line is read
// and discarded, so it never becomes the answer to the next question.  A
// carriage return just before the line end (a CRLF line) is dropped; the line
// end itself is not kept.
#pragma once

#include <cstddef>
#include <cstdio>

// Reads one line from `in` into `buf`.  Returns false, with `buf` empty, when
// the input ended before any character of a new line; a last line without a
// line end still counts as a line.
bool read_line(char *buf, std::size_t size, std::FILE *in = stdin);
