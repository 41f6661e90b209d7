#include "platform/line_input.h"

#include <unistd.h>

#include <cerrno>

#include <poll.h>

#include "platform/keyboard.h"
#include "platform/signals.h"

namespace {

// The stream whose last line ended at a CR before the character after it
// had come: an LF that starts the next read there belongs to that line end.
std::FILE *lf_may_follow = nullptr;

enum class Got { character, end, error };

// False when a stop was asked while waiting.
bool wait_readable(int fd) {
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, -1) >= 0) return true;
        if (errno != EINTR || stop_signal() != 0) return false;
    }
}

// The next character of `in`.  A non-blocking input without data is waited
// on; an interrupted read is resumed unless the run is stopping.
int next_char(std::FILE *in, Got &got) {
    for (;;) {
        const int ch = std::getc(in);
        if (ch != EOF) {
            got = Got::character;
            return ch;
        }
        got = std::ferror(in) ? Got::error : Got::end;
        if (got == Got::end) return EOF;
        const int error = errno;
        if ((error == EAGAIN || error == EWOULDBLOCK) && fileno(in) >= 0) {
            std::clearerr(in);
            if (wait_readable(fileno(in))) continue;
            errno = EINTR;
            return EOF;
        }
        if (error == EINTR && stop_signal() == 0) {
            std::clearerr(in);
            continue;
        }
        errno = error;
        return EOF;
    }
}

// Whether a character (or the end) of `in` can be had without waiting.
bool ready_now(std::FILE *in) {
    const int fd = fileno(in);
    if (fd < 0) return true;  // a stream in memory never waits
    pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// After a CR that ended a line: an LF already there goes with it; one that
// has not come yet is dropped by the next read.
void close_cr_line_end(std::FILE *in) {
    if (!ready_now(in)) {
        lf_may_follow = in;
        return;
    }
    Got got;
    const int ch = next_char(in, got);
    if (got == Got::character && ch != '\n') std::ungetc(ch, in);
}

}  // namespace

LineRead read_line_chars(std::FILE *in, const std::function<void(char)> &take) {
    // While the tiles are computed the terminal is in key mode; a typed line
    // needs its ordinary editing and echo back.
    KeyboardPause pause;
    // A failure of an earlier read says nothing about this one.
    if (std::ferror(in)) std::clearerr(in);
    bool drop_lf = lf_may_follow == in;
    lf_may_follow = nullptr;
    bool any = false;
    for (;;) {
        Got got;
        const int ch = next_char(in, got);
        if (got == Got::end) return any ? LineRead::line : LineRead::end;
        if (got == Got::error) return LineRead::error;
        if (drop_lf) {
            drop_lf = false;
            if (ch == '\n') continue;
        }
        if (ch == '\n') return LineRead::line;
        if (ch == '\r') {
            close_cr_line_end(in);
            return LineRead::line;
        }
        any = true;
        take(static_cast<char>(ch));
    }
}

bool read_line(char *buf, std::size_t size, std::FILE *in) {
    if (size == 0) return false;
    std::size_t kept = 0;
    const LineRead got = read_line_chars(in, [&](char c) {
        if (kept + 1 < size) buf[kept++] = c;
    });
    if (got != LineRead::line) kept = 0;
    buf[kept] = '\0';
    return got == LineRead::line;
}

bool is_terminal(std::FILE *in) { return isatty(fileno(in)) == 1; }
