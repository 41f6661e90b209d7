// Text in the PDF's simple fonts: WinAnsiEncoding (each character one byte,
// é as 0xE9), as the printed poster's fonts are encoded (pdf_fonts.h), and
// string literals.
#pragma once

#include <string>

// UTF-8 text in WinAnsiEncoding; a character the encoding lacks becomes '?'.
std::string win_ansi(const std::string &utf8);

// The Unicode character of WinAnsi code `code`, or 0 for a code that has none.
char32_t win_ansi_character(unsigned char code);

// A PDF string literal of WinAnsi bytes: "(...)", with (, ) and \ escaped.
std::string pdf_literal(const std::string &win_ansi_text);
