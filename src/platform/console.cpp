#include "console.h"

#include <chrono>
#include <cstring>

#include <unistd.h>

namespace {

struct ConsoleState {
    std::FILE *out = nullptr;  // nullptr: standard output
    int tty = -1;              // -1: not yet asked
    bool line_open = false;    // text printed since the last line end
    std::chrono::steady_clock::time_point last_refresh;
};

ConsoleState state;

std::FILE *out() { return state.out ? state.out : stdout; }

}  // namespace

void con_attach(std::FILE *stream, bool is_tty) {
    state.out = stream;
    state.tty = stream ? (is_tty ? 1 : 0) : -1;
}

bool con_is_tty() {
    if (state.tty < 0) state.tty = isatty(STDOUT_FILENO) ? 1 : 0;
    return state.tty == 1;
}

void con_clear() {
    if (con_is_tty()) {
        std::fputs("\x1b[H\x1b[2J", out());
    } else if (state.line_open) {
        // No screen to clear: the next text at least starts a line of its own.
        std::fputc('\n', out());
    }
    state.line_open = false;
}

void con_refresh() {
    if (!con_is_tty()) return;
    // A terminal shows a rewritten line at most this often; the rest waits
    // in the stream's buffer for the next refresh or line end.
    constexpr auto kInterval = std::chrono::milliseconds(40);
    const auto now = std::chrono::steady_clock::now();
    if (now - state.last_refresh < kInterval) return;
    state.last_refresh = now;
    std::fflush(out());
}

void con_column(int column) {
    if (column < 1) column = 1;
    if (con_is_tty()) {
        std::fprintf(out(), "\x1b[%dG", column);
        state.line_open = true;
    } else {
        std::fputc('\r', out());
        for (int k = 1; k < column; ++k) std::fputc(' ', out());
        state.line_open = column > 1;
    }
}

void con_vprintf(const char *format, std::va_list args) {
    char small[512];
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(small, sizeof small, format, args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        con_puts(small);
    } else {
        std::vfprintf(out(), format, again);
        state.line_open = true;
    }
    va_end(again);
}

void con_printf(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    con_vprintf(format, args);
    va_end(args);
}

void con_puts(const char *text) {
    if (!*text) return;
    std::fputs(text, out());
    state.line_open = text[std::strlen(text) - 1] != '\n';
}

bool con_line_open() { return state.line_open; }

void con_flush() { std::fflush(out()); }
