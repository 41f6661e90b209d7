// French text in the standard fonts: WinAnsi bytes, string literals, widths.
#include <gtest/gtest.h>

#include "print/pdf_text.h"

namespace {

TEST(text_test, win_ansi_bytes) {
    const struct {
        const char *utf8;
        const char *bytes;
    } cases[] = {
        {"rangée à × · « » ’ – — €", "rang\xE9" "e \xE0 \xD7 \xB7 \xAB \xBB \x92 \x96 \x97 \x80"},
        {"(z²)", "(z\xB2)"},
        {"→ ∞", "? ?"},                 // outside the encoding
        {"a\xC3", "a?"},                // a sequence cut short
        {"\xE9t\xE9", "?t?"},           // Latin-1 bytes are not UTF-8
        {"\xF0\x9F\x98\x80!", "?!"},    // four bytes, one character
    };
    for (const auto &c : cases) EXPECT_EQ(win_ansi(c.utf8), c.bytes) << c.utf8;
}

TEST(text_test, literals_escape_delimiters) {
    EXPECT_EQ(pdf_literal("a(b)c\\d"), "(a\\(b\\)c\\\\d)");
    EXPECT_EQ(pdf_literal("\xE9"), "(\xE9)");
}

TEST(text_test, widths_of_the_standard_fonts) {
    // i, m, g: 222 + 833 + 556 thousandths in Helvetica; 278 + 889 + 611 in bold.
    EXPECT_DOUBLE_EQ(text_width("img", PdfFont::regular, 10), 16.11);
    EXPECT_DOUBLE_EQ(text_width("img", PdfFont::bold, 10), 17.78);
    EXPECT_DOUBLE_EQ(text_width(win_ansi("é×"), PdfFont::regular, 1), 0.556 + 0.584);
    EXPECT_NE(pdf_font_dictionary(PdfFont::regular).find("/WinAnsiEncoding"), std::string::npos);
}

}  // namespace
