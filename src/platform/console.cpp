#include "platform/console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/exit_path.h"
#include "platform/exit_status.h"
#include "platform/signals.h"
#include "platform/standard_descriptors.h"

namespace {

enum class Kind { unknown, log, plain_terminal, terminal };

// Written out beyond this size even without a line end.
constexpr std::size_t kBufferLimit = 1 << 14;
// A terminal shows a rewritten line at most this often; the rest waits for
// the next refresh or line end.
constexpr auto kRefreshInterval = std::chrono::milliseconds(40);
// Once a stop is asked: how long a write may wait for room, and how much
// goes at a time (a write of up to PIPE_BUF bytes into a pipe with room
// does not block).
constexpr int kStopWaitMs = 100;
constexpr std::size_t kStopChunk = PIPE_BUF;

struct ConsoleState {
    std::FILE *stream = nullptr;  // nullptr: standard output
    Kind kind = Kind::unknown;
    int columns = 0;              // width of the terminal, 0: unknown
    bool line_open = false;       // text printed since the last line end
    std::string pending;          // printed, not yet written
    bool given_up = false;        // nothing more is written
    int error = 0;                // errno of the write that failed
    bool wrote = false;           // standard output was written to
    bool closed = false;          // standard output was closed by the exit path
    std::chrono::steady_clock::time_point last_refresh;
};

ConsoleState state;

// The terminal's width is asked again: at the first use, after a change of
// size and when standard output comes back from a test's stream.
bool columns_stale = true;

Kind kind() {
    if (state.kind != Kind::unknown) return state.kind;
    if (isatty(STDOUT_FILENO) != 1) return state.kind = Kind::log;
    const char *term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return state.kind = Kind::plain_terminal;
    return state.kind = Kind::terminal;
}

int columns() {
    if (state.stream) return state.columns;
    const bool resized = terminal_resized();
    if (resized || columns_stale) {
        columns_stale = false;
        struct winsize size = {};
        state.columns = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    }
    return state.columns;
}

void give_up(int error) {
    state.given_up = true;
    state.pending.clear();
    if (error && !state.error) state.error = error;
}

bool room_soon(int fd) {
    pollfd p = {fd, POLLOUT, 0};
    return poll(&p, 1, kStopWaitMs) > 0 && (p.revents & POLLOUT);
}

void write_fd(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        std::size_t chunk = size;
        if (stop_signal() != 0) {
            if (!room_soon(fd)) return give_up(0);
            chunk = std::min(size, kStopChunk);
        }
        const ssize_t n = write(fd, data, chunk);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;  // a stop is seen above
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Standard output in non-blocking mode: wait for room.
            pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, -1);
            continue;
        }
        if (n < 0 && errno == EPIPE) {
            give_up(0);
            stop_as_if_signalled(SIGPIPE);
            return;
        }
        return give_up(n < 0 ? errno : EIO);
    }
}

void flush() {
    if (state.pending.empty() || state.given_up) return;
    std::string bytes;
    bytes.swap(state.pending);
    if (state.stream) {
        const int fd = fileno(state.stream);
        if (fd >= 0) {
            write_fd(fd, bytes.data(), bytes.size());
        } else if (std::fwrite(bytes.data(), 1, bytes.size(), state.stream) != bytes.size()) {
            give_up(errno);
        }
        return;
    }
    state.wrote = true;
    if (standard_output_closed_at_start() || state.closed) return give_up(EBADF);
    write_fd(STDOUT_FILENO, bytes.data(), bytes.size());
}

// The exit path's last step (exit_path.h).
int close_at_exit() {
    const int error = con_close();
    if (error == 0) return 0;
    std::fprintf(stderr, "Écriture de la sortie standard impossible : %s\n", std::strerror(error));
    return kExitStandardOutput;
}

void append(const char *text, std::size_t length) {
    if (state.given_up || length == 0) return;
    // What is printed is written out at the latest by the exit path.
    if (!state.stream) exit_path_add(ExitStep::output, close_at_exit);
    state.pending.append(text, length);
    if (std::memchr(text, '\n', length) || state.pending.size() >= kBufferLimit) flush();
}

void append(const char *text) { append(text, std::strlen(text)); }

void append_spaces(int count) {
    if (count > 0) append(std::string(static_cast<std::size_t>(count), ' ').c_str());
}

// The bytes of `text` that fill at most `room` columns, one per character
// (UTF-8: continuation bytes take no column); all of it when `room` < 0.
std::size_t fitting_length(const char *text, int room) {
    const std::size_t length = std::strlen(text);
    if (room < 0) return length;
    int used = 0;
    for (std::size_t k = 0; k < length; ++k) {
        const bool starts_character = (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80;
        if (starts_character && used++ == room) return k;
    }
    return length;
}

void refresh() {
    const auto now = std::chrono::steady_clock::now();
    if (now - state.last_refresh < kRefreshInterval) return;
    state.last_refresh = now;
    flush();
}

}  // namespace

void con_attach(std::FILE *stream, bool is_tty, bool escapes, int width) {
    flush();
    state.stream = stream;
    state.kind = !stream ? Kind::unknown : !is_tty ? Kind::log : escapes ? Kind::terminal : Kind::plain_terminal;
    state.columns = stream ? width : 0;
    if (!stream) columns_stale = true;
    state.line_open = false;
    state.given_up = false;
    state.error = 0;
}

bool con_is_tty() { return kind() != Kind::log; }

void con_clear() {
    if (kind() == Kind::terminal) {
        append("\x1b[H\x1b[2J");
    } else if (state.line_open) {
        // No screen to clear: the next text at least starts a line of its own.
        append("\n");
    }
    state.line_open = false;
}

void con_progress(int column, const char *text) {
    if (column < 1) column = 1;
    const Kind k = kind();
    if (k == Kind::log) {
        if (state.line_open) append("\n");
        append_spaces(column - 1);
        append(text);
        append("\n");
        state.line_open = false;
        return;
    }
    const int width = columns();
    int room = -1;
    if (width > 0) room = std::max(0, width - (column - 1));
    if (k == Kind::terminal) {
        char move[16];
        std::snprintf(move, sizeof move, "\x1b[%dG", column);
        append(move);
    } else {
        append("\r");
        append_spaces(width > 0 ? std::min(column - 1, width) : column - 1);
    }
    append(text, fitting_length(text, room));
    state.line_open = true;
    refresh();
}

void con_vprintf(const char *format, std::va_list args) {
    char small[512];
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(small, sizeof small, format, args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small) {
        con_puts(small);
    } else if (length >= 0) {
        std::string large(static_cast<std::size_t>(length) + 1, '\0');
        std::vsnprintf(&large[0], large.size(), format, again);
        large.pop_back();
        con_puts(large.c_str());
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
    const std::size_t length = std::strlen(text);
    if (length == 0) return;
    append(text, length);
    state.line_open = text[length - 1] != '\n';
}

bool con_line_open() { return state.line_open; }

void con_flush() { flush(); }

int con_close() {
    flush();
    if (state.stream) return 0;  // a test's stream is not ours to close
    if (state.wrote && !state.closed) {
        state.closed = true;
        std::fflush(stdout);
        // A delayed write error shows only here (a file on a network disk).
        if (close(STDOUT_FILENO) != 0 && errno != EINTR && !standard_output_closed_at_start() && !state.error)
            state.error = errno;
    }
    return state.error;
}
