// French text in the embedded fonts: WinAnsi bytes, string literals, the
// fonts' widths and subsets.
#include <gtest/gtest.h>

#include "print/pdf_fonts.h"
#include "print/pdf_text.h"
#include "support/test_support.h"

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

// The fonts' widths are Helvetica's, as the layout of the labels was made
// for: i, m, g are 222 + 833 + 556 thousandths in the regular face, 278 +
// 889 + 611 in the bold one.
TEST(text_test, widths_of_the_embedded_fonts) {
    std::string message;
    const std::unique_ptr<PdfFaces> faces = PdfFaces::load(FRACHEAD_FONT_DIR, message);
    ASSERT_TRUE(faces) << message;
    const PdfFonts fonts(*faces);
    EXPECT_DOUBLE_EQ(fonts.width(PdfFont::regular, "img", 10), 16.11);
    EXPECT_DOUBLE_EQ(fonts.width(PdfFont::bold, "img", 10), 17.78);
    EXPECT_DOUBLE_EQ(fonts.width(PdfFont::regular, win_ansi("é×"), 1), 0.556 + 0.584);
    EXPECT_NEAR(fonts.ascent(PdfFont::regular), 0.905, 0.001);
    EXPECT_NEAR(fonts.descent(PdfFont::regular), 0.212, 0.001);
}

// The subset holds the characters used and follows from them alone.
TEST(text_test, subsets) {
    std::string message;
    const std::unique_ptr<PdfFaces> faces = PdfFaces::load(FRACHEAD_FONT_DIR, message);
    ASSERT_TRUE(faces) << message;
    PdfFonts one(*faces), same(*faces), other(*faces);
    one.use(PdfFont::regular, win_ansi("Poster 2 × 2 · rangée"));
    same.use(PdfFont::regular, win_ansi("rangée 2 × 2 · Poster"));
    other.use(PdfFont::regular, win_ansi("Plan"));
    EXPECT_TRUE(one.used(PdfFont::regular));
    EXPECT_FALSE(one.used(PdfFont::bold));
    PdfFonts::Embedded a, b, c;
    ASSERT_TRUE(one.embedded(PdfFont::regular, a));
    ASSERT_TRUE(same.embedded(PdfFont::regular, b));
    ASSERT_TRUE(other.embedded(PdfFont::regular, c));
    EXPECT_TRUE(a.program == b.program);
    EXPECT_EQ(a.name, b.name);
    EXPECT_NE(a.name, c.name);
    ASSERT_EQ(a.name.size(), 7 + std::string("LiberationSans").size());
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(a.name[k] >= 'A' && a.name[k] <= 'Z') << a.name;
    EXPECT_EQ(a.name.substr(6), "+LiberationSans");
    EXPECT_EQ(a.first_char, ' ');
    EXPECT_EQ(a.last_char, 0xE9);  // é
    EXPECT_EQ(a.widths[0], 278);  // the space
    EXPECT_EQ(a.widths['P' - ' '], 667);
    EXPECT_EQ(a.widths['Q' - ' '], 0);  // not used
    // A subset of a few letters is a small part of the face (about 400 KB).
    EXPECT_GT(a.program.size(), 1000u);
    EXPECT_LT(a.program.size(), 40000u);
    EXPECT_LT(c.program.size(), a.program.size());
}

// A font that cannot be read, or that is none, is refused in one line that
// names the file and the package.
TEST(text_test, missing_or_foreign_fonts) {
    std::string message;
    EXPECT_FALSE(PdfFaces::load("/nonexistent", message));
    EXPECT_EQ(message, "Police '/nonexistent/LiberationSans-Regular.ttf' illisible : No such file or directory "
                       "(paquet Debian fonts-liberation).");
    TempDir dir;
    write_file(dir.file("LiberationSans-Regular.ttf"), std::string(5000, 'x'));
    EXPECT_FALSE(PdfFaces::load(dir.path(), message));
    EXPECT_EQ(message, "Police '" + dir.file("LiberationSans-Regular.ttf") +
                           "' illisible : ce n'est pas une police TrueType (paquet Debian fonts-liberation).");
}

}  // namespace
