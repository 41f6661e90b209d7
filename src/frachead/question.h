// The question: how many A4 landscape pages per side?
#pragma once

#include <cstdint>
#include <cstdio>

// The number an answer line begins with, as "%d" reads it: leading white
// space skipped, an optional sign, decimal digits; whatever follows is
// ignored.  Returns false when the line does not begin with a number.
// A number too large for an int saturates (it is refused either way).
bool parse_answer(const char *line, long &value);

// Asks until an answer of 1 to 10 arrives and returns it.  Every refused
// answer repeats the whole question.  Returns 0 when the input ends first.
uint16_t ask_poster_size(std::FILE *in = stdin);
