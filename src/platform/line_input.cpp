#include "line_input.h"

#include "keyboard.h"

bool read_line(char *buf, std::size_t size, std::FILE *in) {
    if (size == 0) return false;
    // While the tiles are computed the terminal is in key mode; a typed line
    // needs its ordinary editing and echo back.
    KeyboardPause pause;
    std::size_t kept = 0, seen = 0;
    int ch;
    while ((ch = std::getc(in)) != EOF) {
        if (ch == '\n') break;
        if (kept + 1 < size) buf[kept++] = static_cast<char>(ch);
        ++seen;
    }
    const bool any = seen > 0 || ch == '\n';
    // Only a CR that was the last character before the line end is dropped.
    if (kept == seen && kept > 0 && buf[kept - 1] == '\r') --kept;
    buf[kept] = '\0';
    return any;
}
