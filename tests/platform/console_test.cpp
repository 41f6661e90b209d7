#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/test_support.h"

namespace {

std::string run_on(bool tty, void (*body)()) { return capture_console(body, tty); }

void sample_screen() {
    con_clear();
    con_puts("title\n");
    con_progress(4, "Ligne 7");
}

TEST(console_test, terminal_gets_control_sequences) {
    EXPECT_EQ(run_on(true, sample_screen), "\x1b[H\x1b[2Jtitle\n\x1b[4GLigne 7");
}

// A log gets no control sequence and no carriage return: a clear is
// nothing, and each progress line is a line of its own.
TEST(console_test, non_terminal_gets_plain_lines) {
    const std::string s = run_on(false, [] {
        sample_screen();
        con_progress(4, "Ligne 8");
    });
    EXPECT_EQ(s, "title\n   Ligne 7\n   Ligne 8\n");
}

// What `body` prints on a terminal of the given kind and width.
std::string on_terminal(bool escapes, int columns, const std::function<void()> &body) {
    std::FILE *file = std::tmpfile();
    con_attach(file, true, escapes, columns);
    body();
    con_flush();
    con_attach(nullptr, false);
    std::rewind(file);
    std::string s;
    for (int ch; (ch = std::fgetc(file)) != EOF;) s.push_back(static_cast<char>(ch));
    std::fclose(file);
    return s;
}

// A terminal that takes no control sequences (TERM=dumb) still rewrites
// the progress line in place, after a carriage return.
TEST(console_test, plain_terminal_rewrites_after_a_carriage_return) {
    EXPECT_EQ(on_terminal(false, 0,
                          [] {
                              sample_screen();
                              con_progress(4, "Ligne 8");
                          }),
              "title\n\r   Ligne 7\r   Ligne 8");
}

// On a terminal narrower than the progress line the line is cut to the
// width in columns (one per character, "°" is two bytes); nothing else is.
TEST(console_test, progress_line_cut_to_the_width) {
    const char kLine[] = "Ligne n°000123    ;   2.68%";
    const struct {
        bool escapes;
        int columns;
        std::string shown;
    } cases[] = {
        {true, 0, std::string("\x1b[4G") + kLine},  // width unknown: no cut
        {true, 80, std::string("\x1b[4G") + kLine},
        {true, 30, std::string("\x1b[4G") + kLine},  // exactly as wide
        {true, 29, "\x1b[4GLigne n°000123    ;   2.68"},
        {true, 20, "\x1b[4GLigne n°000123   "},
        {true, 12, "\x1b[4GLigne n°0"},
        {true, 11, "\x1b[4GLigne n°"},
        {true, 10, "\x1b[4GLigne n"},
        {true, 3, "\x1b[4G"},
        {false, 20, "\r   Ligne n°000123   "},
        {false, 2, "\r  "},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(on_terminal(c.escapes, c.columns, [&] { con_progress(4, kLine); }), c.shown)
            << c.columns << (c.escapes ? "" : " plain");
    }
    const std::string wide(60, 'w');
    EXPECT_EQ(on_terminal(true, 20, [&] { con_puts(wide.c_str()); }), wide);
}

TEST(console_test, tracks_open_lines) {
    run_on(false, [] {
        con_puts("abc");
        EXPECT_TRUE(con_line_open());
        con_printf("%s\n", "def");
        EXPECT_FALSE(con_line_open());
        con_printf("%s", std::string(2000, 'x').c_str());  // longer than the small buffer
        EXPECT_TRUE(con_line_open());
    });
}

// On a log the status screen that follows a progress line starts a line of
// its own.
TEST(console_test, clear_on_non_terminal_ends_an_open_line) {
    EXPECT_EQ(run_on(false, [] {
                  con_puts("open");
                  con_clear();
                  con_puts("title\n");
                  con_clear();
              }),
              "open\ntitle\n");
}

}  // namespace
