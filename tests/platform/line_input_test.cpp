#include "platform/line_input.h"

#include <gtest/gtest.h>

#include <cstdio>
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
        {"a\rb\n", 8, V{"a\rb"}},      // only a CR before the line end goes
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
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_LE(lines[0].size(), 79u);
    EXPECT_EQ(lines[1], "ok");
}

}  // namespace
