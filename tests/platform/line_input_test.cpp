#include "platform/line_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string &input, size_t size) {
    std::FILE *in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    std::vector<std::string> lines;
    std::vector<char> buf(size, '#');
    while (read_line(buf.data(), size, in)) lines.emplace_back(buf.data());
    EXPECT_EQ(buf[0], '\0');  // the end leaves the buffer empty
    std::fclose(in);
    return lines;
}

TEST(line_input_test, lines) {
    using V = std::vector<std::string>;
    const struct {
        const char *input;
        size_t size;
        V lines;
    } cases[] = {
        {"a\nbc\n", 8, V{"a", "bc"}},
        {"a\r\nb\r\n", 8, V{"a", "b"}},
        {"a\rb\r", 8, V{"a", "b"}},       // a lone CR ends a line
        {"a\r\rb\n", 8, V{"a", "", "b"}},  // two CRs: two line ends
        {"a\n\rb\n", 8, V{"a", "", "b"}},  // an LF then a CR: two as well
        {"a\r\n\nb", 8, V{"a", "", "b"}},  // only the LF right after a CR goes
        {"\n\n", 8, V{"", ""}},
        {"last", 8, V{"last"}},        // no line end at the end of input
        {"abcdefghij\nk\n", 4, V{"abc", "k"}},  // cut, and the rest discarded
        {"abc\r\n", 4, V{"abc"}},
        {"ab\r\n", 3, V{"ab"}},
        {"", 8, V{}},
    };
    for (const auto &c : cases) EXPECT_EQ(lines_of(c.input, c.size), c.lines) << c.input;
}

TEST(line_input_test, binary_garbage_stays_bounded) {
    std::string junk;
    for (int k = 0; k < 5000; ++k) junk.push_back(static_cast<char>((k * 37) % 256 == '\n' ? 1 : (k * 37) % 256));
    junk += "\nok\n";
    const auto lines = lines_of(junk, 80);
    ASSERT_GE(lines.size(), 2u);
    for (const auto &line : lines) EXPECT_LE(line.size(), 79u);
    EXPECT_EQ(lines.back(), "ok");
}

// Every character is handed over as it comes, whatever the line's length.
TEST(line_input_test, characters_stream_to_the_caller) {
    std::FILE *in = std::tmpfile();
    const std::string longest(1 << 20, 'z');
    std::fputs((longest + "\r\nnext").c_str(), in);
    std::rewind(in);
    size_t count = 0;
    bool all_z = true;
    EXPECT_EQ(read_line_chars(in, [&](char c) { ++count, all_z &= c == 'z'; }), LineRead::line);
    EXPECT_EQ(count, longest.size());
    EXPECT_TRUE(all_z);
    std::string next;
    EXPECT_EQ(read_line_chars(in, [&](char c) { next.push_back(c); }), LineRead::line);
    EXPECT_EQ(next, "next");
    EXPECT_EQ(read_line_chars(in, [](char) {}), LineRead::end);
    std::fclose(in);
}

// On a pipe the CR ends the line before anything follows it; the LF that
// comes later still belongs to that line end.  A non-blocking input without
// data is waited on, not taken as its end; a read error is no end either.
TEST(line_input_test, pipes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::FILE *in = fdopen(fds[0], "r");
    ASSERT_TRUE(in);
    ASSERT_EQ(write(fds[1], "7\r", 2), 2);
    std::string line;
    EXPECT_EQ(read_line_chars(in, [&](char c) { line.push_back(c); }), LineRead::line);
    EXPECT_EQ(line, "7");
    ASSERT_EQ(write(fds[1], "\n8\n", 3), 3);
    line.clear();
    EXPECT_EQ(read_line_chars(in, [&](char c) { line.push_back(c); }), LineRead::line);
    EXPECT_EQ(line, "8");

    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    std::thread writer([&] {
        usleep(200 * 1000);
        if (write(fds[1], "9\n", 2) != 2) {
        }
        close(fds[1]);
    });
    line.clear();
    EXPECT_EQ(read_line_chars(in, [&](char c) { line.push_back(c); }), LineRead::line);
    EXPECT_EQ(line, "9");
    EXPECT_EQ(read_line_chars(in, [](char) {}), LineRead::end);
    writer.join();
    std::fclose(in);

    std::FILE *dir = std::fopen("/", "r");
    ASSERT_TRUE(dir);
    EXPECT_EQ(read_line_chars(dir, [](char) {}), LineRead::error);
    EXPECT_EQ(errno, EISDIR);
    std::fclose(dir);
}

}  // namespace
