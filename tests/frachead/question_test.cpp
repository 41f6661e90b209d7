/*
 * Checks how a poster size is read from typed lines, at two levels. The first two tests pass whole
 * inputs through ask, which runs the question on a temporary file and counts its appearances in
 * the captured console, so each refused line shows as one more question. The last test calls
 * parse_answer directly, where no range applies: -12 parses there, while the question takes 10 and
 * refuses 0 and 11.
 */
#include "frachead/question.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.h"

namespace {

// ask searches for this whole text, so a difference of one byte from what is printed makes every
// count 0.
const char kQuestion[] =
    "Détermination des bassins d'attraction des solutions de l'equation\n"
    "  (Z-1)(Z²+Z+1/2)=0 lors de la résolution par la méthode de Newton\n"
    "Cette equation possède 3 racines  1,(-1-i)/2,(-1+i)/2\n"
    "Quelle taille de poster voulez vous en pages A4 paysage ?\n"
    "(1) 1x1\n"
    "(2) 2x2\n"
    "(3) 3x3\n"
    "(n) nxn etc...\n"
    ">>>>>>>";

struct Asked {
    // 0 when the input ended before an accepted answer.
    uint16_t size;
    int times;  // how often the question was shown
};

Asked ask(const std::string &input) {
    std::FILE *in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    // Writing left the position at the end, where the first read would find no answer.
    std::rewind(in);
    Asked a{0, 0};
    const std::string s = capture_console([&] { a.size = ask_poster_size(in); });
    for (size_t at = 0; (at = s.find(kQuestion, at)) != std::string::npos; at += sizeof kQuestion - 1) ++a.times;
    std::fclose(in);
    return a;
}

TEST(question_test, answers) {
    const struct {
        const char *input;
        uint16_t size;
        int times;
    } cases[] = {
        {"1\n", 1, 1},
        {"10\n", 10, 1},
        {"  3 words\n", 3, 1},
        {"+2\n", 2, 1},
        {"3\r\n", 3, 1},
        {"\t7x\n", 7, 1},
        {"0\n5\n", 5, 2},
        {"-1\n5\n", 5, 2},
        {"11\n5\n", 5, 2},
        {"65537\n5\n", 5, 2},
        {"abc\n5\n", 5, 2},
        {"\n5\n", 5, 2},
        {"- 3\n5\n", 5, 2},
        {"11\nabc\n\n4\n", 4, 4},
        {"6", 6, 1},  // a last line without a line end still counts
        {"", 0, 1},
        {"0\n", 0, 2},
        {"x\ny\n", 0, 3},
    };
    // "x\ny\n" gives 0 and 3: two refusals, then a third question that meets the end. 65537 must
    // be refused before narrowing to 16 bits, which would turn it into 1.
    for (const auto &c : cases) {
        const Asked a = ask(c.input);
        EXPECT_EQ(a.size, c.size) << '"' << c.input << '"';
        EXPECT_EQ(a.times, c.times) << '"' << c.input << '"';
    }
}

// The number is taken from the start of the line however long the line is,
// and a CR ends a line as an LF does.
TEST(question_test, long_lines_and_line_ends) {
    const struct {
        std::string input;
        uint16_t size;
        int times;
    } cases[] = {
        {std::string(199, '0') + "2\n", 2, 1},
        {std::string(78, ' ') + "10\n", 10, 1},
        {std::string(100000, ' ') + "4\n", 4, 1},
        {"3" + std::string(200, ' ') + "\n", 3, 1},
        {"-" + std::string(300, '0') + "1\n6\n", 6, 2},
        {std::string(100, 'x') + "4\n2\n", 2, 2},  // no number at the start: refused
        {"0\r2\r", 2, 2},
        {"0\r\n2\r\n", 2, 2},  // CR LF is one line end
        {"0\r\r2\r", 2, 3},    // two CRs are two
        {"11\r", 0, 2},
    };
    // In the first case the 2 is the 200th character: reading only a shorter start of the line
    // would give 0 and a second question.
    for (const auto &c : cases) {
        const Asked a = ask(c.input);
        EXPECT_EQ(a.size, c.size) << c.input.substr(0, 40);
        EXPECT_EQ(a.times, c.times) << c.input.substr(0, 40);
    }
}

TEST(question_test, parse_answer_reads_like_scanf) {
    // A value no call here yields, to show that failed calls leave v untouched.
    long v = 99;
    EXPECT_FALSE(parse_answer("", v));
    EXPECT_FALSE(parse_answer("+", v));
    EXPECT_EQ(v, 99);
    ASSERT_TRUE(parse_answer(" -12ab", v));
    EXPECT_EQ(v, -12);
    // Too many digits for a long must still land beyond the range on the side of their sign, so
    // that the answer is refused.
    ASSERT_TRUE(parse_answer("99999999999999999999999", v));
    EXPECT_GT(v, 10);
    ASSERT_TRUE(parse_answer("-99999999999999999999999", v));
    EXPECT_LT(v, 1);
    ASSERT_TRUE(parse_answer("2abc", v));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(parse_answer("1.5", v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(parse_answer("- 3", v));
    EXPECT_FALSE(parse_answer("x3", v));
    EXPECT_FALSE(parse_answer("++3", v));
}

}  // namespace
