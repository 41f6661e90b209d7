// Text in the standard PDF fonts Helvetica and Helvetica-Bold, which every
// reader has: WinAnsiEncoding (each character one byte, é as 0xE9), string
// literals, and widths for placing the text.
#pragma once

#include <string>

enum class PdfFont { regular, bold };

// The PDF resource names of the two fonts and their font dictionaries.
const char *pdf_font_name(PdfFont font);        // "F1", "F2"
std::string pdf_font_dictionary(PdfFont font);  // "<< /Type /Font ... >>"

// UTF-8 text in WinAnsiEncoding; a character the encoding lacks becomes '?'.
std::string win_ansi(const std::string &utf8);

// A PDF string literal of WinAnsi bytes: "(...)", with (, ) and \ escaped.
std::string pdf_literal(const std::string &win_ansi_text);

// The width of WinAnsi text at `size` points.
double text_width(const std::string &win_ansi_text, PdfFont font, double size);
