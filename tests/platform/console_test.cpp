#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

std::string run_on(bool tty, void (*body)()) { return capture_console(body, tty); }

void sample_screen() {
    con_clear();
    con_puts("title\n");
    con_column(4);
    con_printf("Ligne %d", 7);
}

TEST(console_test, terminal_gets_control_sequences) {
    EXPECT_EQ(run_on(true, sample_screen), "\x1b[H\x1b[2Jtitle\n\x1b[4GLigne 7");
}

// A log file gets no escape at all: a column move is a carriage return and
// spaces, a clear is nothing.
TEST(console_test, non_terminal_gets_plain_text) {
    const std::string s = run_on(false, sample_screen);
    EXPECT_EQ(s, "title\n\r   Ligne 7");
    EXPECT_EQ(s.find('\x1b'), std::string::npos);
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

}  // namespace

namespace {

// On a log the status screen that follows a progress line starts a line of
// its own.
TEST(console_test, clear_on_non_terminal_ends_an_open_line) {
    EXPECT_EQ(run_on(false, [] {
                  con_column(4);
                  con_puts("Ligne");
                  con_clear();
                  con_puts("title\n");
                  con_clear();
              }),
              "\r   Ligne\ntitle\n");
}

}  // namespace
