// The fonts of the printed poster's text: Liberation Sans and Liberation
// Sans Bold, of Debian's fonts-liberation (metric-compatible with Helvetica,
// TrueType outlines), read from FRACHEAD_FONT_DIR and embedded in each PDF as
// subsets of the characters that it prints, made with HarfBuzz's subsetter.
// Each is a simple TrueType font in WinAnsiEncoding (pdf_text.h), which
// every reader maps back to Unicode for search and copy.
//
// The same characters give the same subset, byte for byte, so that the same
// tiles still give the same PDF.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class PdfFont { regular, bold };

// The two faces as read from their files.
class PdfFaces {
public:
    ~PdfFaces();
    struct Face;
    const Face &face(PdfFont font) const { return *faces_[font == PdfFont::bold]; }

    // The faces in `directory`; null, with `message` one line naming the file
    // and the reason, when one cannot be read or is no usable TrueType font.
    static std::unique_ptr<PdfFaces> load(const std::string &directory, std::string &message);

private:
    std::unique_ptr<Face> faces_[2];
};

// The faces of FRACHEAD_FONT_DIR, read once for the run.  When they cannot
// be read this ends the run with kExitFont (platform/exit_status.h) and the
// one line of PdfFaces::load; the entry asks for them before the first tile,
// so that no poster is computed for nothing.
const PdfFaces &print_faces();

// The fonts of one document: the widths that place its text, and the
// characters it uses, of which each font's subset is made.
class PdfFonts {
public:
    explicit PdfFonts(const PdfFaces &faces) : faces_(faces) {}

    // "F1", "F2": the resource names of the fonts.
    static const char *resource_name(PdfFont font);

    // The width of WinAnsi text at `size` points, as the PDF's /Widths give it.
    double width(PdfFont font, const std::string &win_ansi_text, double size) const;
    // The font's ascent above and descent below the baseline, per point of
    // its size (both positive).
    double ascent(PdfFont font) const;
    double descent(PdfFont font) const;

    // `win_ansi_text` is printed in `font`.
    void use(PdfFont font, const std::string &win_ansi_text);
    bool used(PdfFont font) const { return used_[font == PdfFont::bold].any(); }

    // What the PDF's font dictionary and descriptor of `font` hold, for the
    // characters used; false when HarfBuzz cannot make the subset (it runs
    // out of memory).
    struct Embedded {
        std::string name;  // "ABCDEF+LiberationSans": a tag that follows from the characters
        int first_char = 0, last_char = 0;
        std::vector<int> widths;     // thousandths of the size, first_char to last_char
        int bbox[4] = {0, 0, 0, 0};  // thousandths, as every metric here
        int ascent = 0, descent = 0, cap_height = 0, italic_angle = 0, stem_v = 0;
        std::vector<uint8_t> program;  // the subset's TrueType file
    };
    bool embedded(PdfFont font, Embedded &out) const;

private:
    const PdfFaces &faces_;
    std::bitset<256> used_[2];
};
