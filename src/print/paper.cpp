/*
 * Turns the text of a paper option into a name and two sides in millimetres, and millimetres back
 * into text. paper_from_text tries the table of named papers first, then splits WxH and passes
 * each half to parse_millimetres. paper_of_size then supplies the name, looking the sides up in
 * the same table and falling back on millimetres_text. Nothing here keeps state between calls.
 */
#include "print/paper.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

struct NamedPaper {
    const char *option;  // as --paper takes it
    const char *name;    // as the documents print it
    double width_mm, height_mm;
};

// The sizes of ISO 216 and of the American papers (8.5 x 11, 8.5 x 14 and
// 11 x 17 inches), the shorter side first.
const NamedPaper kPapers[] = {
    {"a4", "A4", 210, 297},
    {"a3", "A3", 297, 420},
    {"letter", "Letter", 215.9, 279.4},
    {"legal", "Legal", 215.9, 355.6},
    {"tabloid", "Tabloid", 279.4, 431.8},
};

// Sides match within half of the tenth that millimetres_text shows: 215.93 counts as Letter's
// 215.9, 216 does not.
bool same_size(double a, double b) { return std::fabs(a - b) < 0.05; }

}  // namespace

bool parse_millimetres(const char *text, double &mm) {
    // The digits as one whole number and a power of ten, divided once: "215.9"
    // is the double nearest to 2159 / 10.
    const char *p = text;
    long long digits = 0;
    int before = 0, after = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++before) digits = digits * 10 + (*p - '0');
    if (before == 0 || before > 6) return false;
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9'; ++p, ++after) digits = digits * 10 + (*p - '0');
        if (after == 0 || after > 6) return false;
    }
    const double value = static_cast<double>(digits) / std::pow(10.0, after);
    // Text left after the number, as in "5mm", refuses the whole; mm is set only on success.
    if (*p != '\0' || value > kLargestMillimetres) return false;
    mm = value;
    return true;
}

bool paper_from_text(const char *text, Paper &paper) {
    for (const NamedPaper &p : kPapers) {
        if (strcasecmp(text, p.option) != 0) continue;
        paper.name = p.name;
        paper.width_mm = p.width_mm;
        paper.height_mm = p.height_mm;
        return true;
    }
    const char *x = std::strpbrk(text, "xX");
    if (!x) return false;
    const std::string width_text(text, static_cast<std::size_t>(x - text));
    double width = 0, height = 0;
    // A second x ends up in the height, so "210x297x5" fails on "297x5". Zero passes
    // parse_millimetres, hence the separate test of the sides.
    if (!parse_millimetres(width_text.c_str(), width) || !parse_millimetres(x + 1, height) || width <= 0 ||
        height <= 0)
        return false;
    // Only the name is taken from sized, whose margin and strip are the defaults; "297x210" is
    // named A4 and keeps its width of 297.
    const Paper sized = paper_of_size(width, height);
    paper.name = sized.name;
    paper.width_mm = width;
    paper.height_mm = height;
    return true;
}

Paper paper_of_size(double width_mm, double height_mm) {
    Paper paper;
    paper.name = millimetres_text(width_mm) + " x " + millimetres_text(height_mm) + " mm";
    for (const NamedPaper &p : kPapers)
        if ((same_size(width_mm, p.width_mm) && same_size(height_mm, p.height_mm)) ||
            (same_size(width_mm, p.height_mm) && same_size(height_mm, p.width_mm)))
            paper.name = p.name;
    paper.width_mm = width_mm;
    paper.height_mm = height_mm;
    return paper;
}

std::string millimetres_text(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", mm);
    std::string s = text;
    // 5.04 prints as "5.0" and becomes "5".
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    for (char &c : s)
        if (c == '.') c = ',';
    return s;
}

std::string paper_names() {
    std::string names;
    for (const NamedPaper &p : kPapers) names += std::string(names.empty() ? "" : ", ") + p.option;
    return names;
}
