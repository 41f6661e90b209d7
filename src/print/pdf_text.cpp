#include "print/pdf_text.h"

#include <cstdint>

namespace {

// Advance widths of WinAnsi codes 32 to 255 in thousandths of the font size:
// the metrics of the standard fonts, which every reader uses for them.
const uint16_t kRegular[224] = {
    278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
    1015, 667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
    667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
    333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
    556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,  0,
    556,  0,    222,  556,  333,  1000, 556,  556,  333,  1000, 667,  333,  1000, 0,    611,  0,
    0,    222,  222,  333,  333,  350,  556,  1000, 333,  1000, 500,  333,  944,  0,    500,  667,
    278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  333,  737,  333,
    400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
    667,  667,  667,  667,  667,  667,  1000, 722,  667,  667,  667,  667,  278,  278,  278,  278,
    722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
    556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};
const uint16_t kBold[224] = {
    278,  333,  474,  556,  556,  889,  722,  238,  333,  333,  389,  584,  278,  333,  278,  278,
    556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  333,  333,  584,  584,  584,  611,
    975,  722,  722,  722,  722,  667,  611,  778,  722,  278,  556,  722,  611,  833,  722,  778,
    667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  333,  278,  333,  584,  556,
    333,  556,  611,  556,  611,  556,  333,  611,  611,  278,  278,  556,  278,  889,  611,  611,
    611,  611,  389,  556,  333,  611,  556,  778,  556,  556,  500,  389,  280,  389,  584,  0,
    556,  0,    278,  556,  500,  1000, 556,  556,  333,  1000, 667,  333,  1000, 0,    611,  0,
    0,    278,  278,  500,  500,  350,  556,  1000, 333,  1000, 556,  333,  944,  0,    500,  667,
    278,  333,  556,  556,  556,  556,  280,  556,  333,  737,  370,  556,  584,  333,  737,  333,
    400,  584,  333,  333,  333,  611,  556,  278,  333,  333,  365,  556,  834,  834,  834,  611,
    722,  722,  722,  722,  722,  722,  1000, 722,  667,  667,  667,  667,  278,  278,  278,  278,
    722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
    556,  556,  556,  556,  556,  556,  889,  556,  556,  556,  556,  556,  278,  278,  278,  278,
    611,  611,  611,  611,  611,  611,  611,  584,  611,  611,  611,  611,  611,  556,  611,  556,
};

// The characters of codes 128 to 159, where WinAnsi departs from Latin-1
// (0: no character).
const char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encode_char(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c && c != 0) return static_cast<char>(0x80 + k);
    if (c == 0x202F || c == 0x2009) return ' ';  // thin spaces before French punctuation
    return '?';
}

}  // namespace

const char *pdf_font_name(PdfFont font) { return font == PdfFont::bold ? "F2" : "F1"; }

std::string pdf_font_dictionary(PdfFont font) {
    return std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") +
           (font == PdfFont::bold ? "Helvetica-Bold" : "Helvetica") + " /Encoding /WinAnsiEncoding >>";
}

std::string win_ansi(const std::string &utf8) {
    std::string out;
    for (std::size_t k = 0; k < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[k]);
        int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && k + length <= utf8.size();
        for (int m = 1; valid && m < length; ++m) {
            const unsigned char next = static_cast<unsigned char>(utf8[k + m]);
            valid = next >> 6 == 2;
            c = c << 6 | (next & 0x3F);
        }
        if (!valid) {
            out.push_back('?');
            ++k;
            continue;
        }
        out.push_back(encode_char(c));
        k += static_cast<std::size_t>(length);
    }
    return out;
}

std::string pdf_literal(const std::string &text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + ")";
}

double text_width(const std::string &text, PdfFont font, double size) {
    const uint16_t *widths = font == PdfFont::bold ? kBold : kRegular;
    long total = 0;
    for (char c : text) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (code >= 32) total += widths[code - 32];
    }
    return static_cast<double>(total) * size / 1000.0;
}
