/*
 * Converts UTF-8 to one-byte WinAnsi codes and wraps such bytes as PDF string literals. win_ansi
 * decodes one character at a time and leaves the mapping to encode_char, which searches the table
 * that win_ansi_character indexes the other way. pdf_literal expects bytes that are already
 * encoded.
 */
#include "print/pdf_text.h"

namespace {

// The characters of codes 128 to 159, where WinAnsi departs from Latin-1
// (0: no character).
const char32_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char encode_char(char32_t c) {
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    // The index gives the code: 0x20AC is at 0 and becomes 0x80. Without the test for zero, a NUL
    // would match an empty slot.
    for (int k = 0; k < 32; ++k)
        if (kHigh[k] == c && c != 0) return static_cast<char>(0x80 + k);
    if (c == 0x202F || c == 0x2009) return ' ';  // thin spaces before French punctuation
    return '?';
}

}  // namespace

char32_t win_ansi_character(unsigned char code) {
    if ((code >= 0x20 && code < 0x7F) || code >= 0xA0) return code;
    return code >= 0x80 && code < 0xA0 ? kHigh[code - 0x80] : 0;
}

std::string win_ansi(const std::string &utf8) {
    std::string out;
    for (std::size_t k = 0; k < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[k]);
        // For é, the bytes 0xC3 0xA9 give length 2, then 3 << 6 | 0x29, which is 0xE9. A stray
        // continuation byte gives length 0 and is refused.
        int length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && k + length <= utf8.size();
        for (int m = 1; valid && m < length; ++m) {
            const unsigned char next = static_cast<unsigned char>(utf8[k + m]);
            valid = next >> 6 == 2;
            c = c << 6 | (next & 0x3F);
        }
        // Only one byte is skipped, so a valid character right after a broken sequence is still
        // decoded.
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
