// The paper that the printed poster's sheets are printed on: its name, its
// size, the border that the printer cannot print and the glue strip that
// each sheet shares with its neighbour.  Where the sheets go on it is the
// layout's business (poster_layout.h).
#pragma once

#include <string>

struct Paper {
    std::string name = "A4";  // as the map, the labels and the ready line name it
    double width_mm = 210;    // the sizes as named, the shorter side first for
    double height_mm = 297;   // the standard papers; the layout turns them
    double margin_mm = 5;     // nothing is printed closer to an edge
    double overlap_mm = 0;    // the glue strip that neighbouring sheets share
};

// The millimetres that --margin and --overlap take, and a side of WxH: decimal
// digits with at most one point and digits after it ("5", "2.5", "0"), no
// sign, no blank, at most this much.
constexpr double kLargestMillimetres = 10000;
bool parse_millimetres(const char *text, double &mm);

// The paper of --paper: "a4", "a3", "letter", "legal", "tabloid" (in any
// case), or "WxH" in millimetres ("210x297", "215.9X279.4"), each side more
// than 0, named as paper_of_size names it.  The margin and the strip stay
// `paper`'s.  False, with `paper` untouched, for any other text.
bool paper_from_text(const char *text, Paper &paper);

// Paper of `width_mm` x `height_mm` with the default margin and no strip:
// a standard paper's name when it is one's size, either way round, and
// "W x H mm" otherwise.
Paper paper_of_size(double width_mm, double height_mm);

// Millimetres as the program's French texts write them: "215,9", "5".
std::string millimetres_text(double mm);

// "a4, a3, letter, legal, tabloid": the names --paper takes.
std::string paper_names();
