// The question: how many A4 landscape pages per side?
//
// An answer is read as "%d" reads a number: white space skipped (however
// much), an optional sign, then decimal digits (however many, leading zeros
// included); whatever follows the digits is ignored, so "2abc" and "1.5"
// give 2 and 1.  The line is read as it streams in, so its length does not
// matter and memory stays bounded.  A line that does not begin with a number
// keeps the answer as it was: refused.
#pragma once

#include <cstdint>
#include <cstdio>

// The number at the start of a line, taken one character at a time.  A
// number too large for a long saturates (it is refused either way).
class AnswerReader {
public:
    void take(char c);
    // False when the line does not begin with a number.
    bool number(long &value) const;

private:
    // blanks before the number; its sign and digits; what follows it.
    enum class State { blanks, number, rest };
    State state_ = State::blanks;
    bool negative_ = false;
    bool seen_digit_ = false;
    long magnitude_ = 0;
};

// The number `line` begins with, as AnswerReader reads it.  Returns false
// when the line does not begin with a number.
bool parse_answer(const char *line, long &value);

// Asks until an answer of 1 to 10 arrives and returns it.  Every refused
// answer repeats the whole question.  Returns 0 when the input ends first or
// cannot be read; then `*read_error` (when given) is the errno of a read that
// failed, or 0 at the end of the input.
uint16_t ask_poster_size(std::FILE *in = stdin, int *read_error = nullptr);
