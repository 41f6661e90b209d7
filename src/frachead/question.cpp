#include "frachead/question.h"

#include <cctype>
#include <climits>

#include <unistd.h>

#include "platform/console.h"
#include "platform/line_input.h"

bool parse_answer(const char *line, long &value) {
    const char *p = line;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    long magnitude = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        if (magnitude <= (LONG_MAX - 9) / 10) magnitude = magnitude * 10 + (*p - '0');
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

uint16_t ask_poster_size(std::FILE *in) {
    // The answer buffer of the question: 79 characters and the terminator.
    char line[80];
    long answer = 0;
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
        if (!read_line(line, sizeof line, in)) return 0;
        // A typed answer ends its line on the screen; one read from a pipe
        // or a file is not echoed, so the line is ended here.
        if (!isatty(fileno(in))) con_puts("\n");
        // A line without a number leaves the answer as it was: refused.
        parse_answer(line, answer);
        if (answer >= 1 && answer <= 10) return static_cast<uint16_t>(answer);
    }
}
