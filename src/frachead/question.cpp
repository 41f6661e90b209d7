/*
 * Reads a poster size without ever storing the line. ask_poster_size prints the question, feeds
 * each character to a fresh AnswerReader and asks it for the number once the line is complete;
 * parse_answer runs the same reader over a string. The reader only moves forward, from blanks to
 * number to rest.
 */
#include "frachead/question.h"

#include <cctype>
#include <cerrno>
#include <climits>

#include "geometry/poster_size.h"
#include "platform/console.h"
#include "platform/line_input.h"

void AnswerReader::take(char c) {
    const auto ch = static_cast<unsigned char>(c);
    if (state_ == State::rest) return;
    if (state_ == State::blanks) {
        if (std::isspace(ch)) return;
        // A character that is no sign falls through to the digit test, so a first digit is counted
        // in this same call.
        state_ = State::number;
        if (c == '+' || c == '-') {
            negative_ = c == '-';
            return;
        }
    }
    if (!std::isdigit(ch)) {
        state_ = State::rest;
        return;
    }
    seen_digit_ = true;
    // The bound leaves room for one more digit, so neither this step nor the later negation
    // overflows; further digits are dropped.
    if (magnitude_ <= (LONG_MAX - 9) / 10) magnitude_ = magnitude_ * 10 + (c - '0');
}

bool AnswerReader::number(long &value) const {
    if (!seen_digit_) return false;
    value = negative_ ? -magnitude_ : magnitude_;
    return true;
}

bool parse_answer(const char *line, long &value) {
    AnswerReader reader;
    for (const char *p = line; *p; ++p) reader.take(*p);
    return reader.number(value);
}

uint16_t ask_poster_size(std::FILE *in, int *read_error) {
    long answer = 0;
    if (read_error) *read_error = 0;
    for (;;) {
        con_puts(
            "Détermination des bassins d'attraction des solutions de l'equation\n"
            "  (Z-1)(Z²+Z+1/2)=0 lors de la résolution par la méthode de Newton\n"
            "Cette equation possède 3 racines  1,(-1-i)/2,(-1+i)/2\n"
            "Quelle taille de poster voulez vous en pages A4 paysage ?\n"
            "(1) 1x1\n"
            "(2) 2x2\n"
            "(3) 3x3\n"
            "(n) nxn etc...\n"
            ">>>>>>>");
        con_flush();
        AnswerReader reader;
        const LineRead read = read_line_chars(in, [&reader](char c) { reader.take(c); });
        // EIO stands in for a zero errno, since 0 tells the caller that the input ended.
        if (read == LineRead::error && read_error) *read_error = errno ? errno : EIO;
        if (read != LineRead::line) return 0;
        // A typed answer ends its line on the screen; one read from a pipe
        // or a file is not echoed, so the line is ended here.
        if (!is_terminal(in)) con_puts("\n");
        // A line without a number leaves the answer as it was: refused.
        reader.number(answer);
        // Tested as a long before narrowing: 65537 cast first would become 1.
        if (is_poster_size(answer)) return static_cast<uint16_t>(answer);
    }
}
