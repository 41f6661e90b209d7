// The sheets cut from the mosaic for other papers, as a printer at 600 dpi
// and a person with scissors would see them: every sheet holds its
// rectangle of the mosaic pixel for pixel; the sheets joined by their marks
// alone give the mosaic back; the labels and the map number the sheets as
// the PDF numbers its pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "print/poster_printer.h"
#include "print_support.h"
#include "support/test_support.h"

namespace {

constexpr int kWidth = 6656, kHeight = 4584;

struct Poster {
    TempDir dir;
    PosterLayout layout;
    std::string pdf;
};

// A 2 x 2 poster of test pictures on `paper`, written by the printer.
void print_poster(Poster &p, const Paper &paper) {
    p.layout = test_layout(2, kWidth, kHeight, 2000, paper);
    ASSERT_EQ(sheet_problem(p.layout), SheetProblem::none);
    PictureSource source;
    for (int number = 0; number < 4; ++number) source.pictures[number] = test_picture(kWidth, kHeight, number, false);
    const PrintFiles files = print_files_in(p.dir.path(), false);
    WorkPool pool(3);
    PosterPrinter printer(p.layout, source, files, pool);
    for (int number = 0; number < 4; ++number) printer.add_tile(number);
    printer.finish();
    p.pdf = files.pdf;
    expect_valid_pdf(p.pdf);
}

TEST(sheets_test, a3_and_letter_sheets_hold_the_mosaic) {
    for (const char *paper : {"a3", "letter"}) {
        SCOPED_TRACE(paper);
        Poster p;
        print_poster(p, test_paper(paper));
        const Mosaic mosaic = test_mosaic(p.layout);
        const int sheets = p.layout.sheets.count();
        EXPECT_EQ(sheets, std::string(paper) == "a3" ? 2 : 6);
        const std::string info = command_output("pdfinfo -f 1 -l " + std::to_string(sheets + 1) + " '" + p.pdf + "'");
        const std::string size = std::string(paper) == "a3" ? "841.89 x 1190.55 pts (A3)" : "792 x 612 pts (letter)";
        for (int page = 1; page <= sheets + 1; ++page)
            EXPECT_NE(info.find("Page " + std::string(page < 10 ? "   " : "  ") + std::to_string(page) +
                                " size:  " + size),
                      std::string::npos)
                << info;
        for (int sheet = 1; sheet <= sheets; ++sheet)
            EXPECT_EQ(check_sheet(render_page(p.pdf, sheet), p.layout, sheet, mosaic), "") << "sheet " << sheet;
    }
}

// The words of a page as pdftotext places them: each with its box.
struct Word {
    std::string text;
    double x0, y0, x1, y1;
};
std::vector<Word> words_of(const std::string &pdf, int page) {
    const std::string p = std::to_string(page);
    const std::string boxes = command_output("pdftotext -f " + p + " -l " + p + " -bbox '" + pdf + "' -");
    std::vector<Word> words;
    for (std::size_t at = 0; (at = boxes.find("<word ", at)) != std::string::npos; ++at) {
        Word w;
        char text[256];
        if (std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.x0,
                        &w.y0, &w.x1, &w.y1, text) == 5) {
            w.text = text;
            words.push_back(w);
        }
    }
    return words;
}

// Sheet k is page k: its label says so, the map (the last page) names it in
// the cell of its column and row, numbers the columns along its top edge
// and the rows along its left one, and the page labels agree.
TEST(sheets_test, sheet_numbers_are_page_numbers) {
    Poster p;
    print_poster(p, test_paper("letter", 5, 10));
    const int columns = p.layout.sheets.across.count, rows = p.layout.sheets.down.count, sheets = columns * rows;
    ASSERT_EQ(columns, 3);
    ASSERT_EQ(rows, 2);
    for (int page = 1; page <= sheets; ++page) {
        const std::string text = page_text(p.pdf, page);
        EXPECT_NE(text.find("Poster 2 × 2 · page " + std::to_string(page) + " sur 6 · colonne " +
                            std::to_string((page - 1) % columns + 1) + ", rangée " +
                            std::to_string((page - 1) / columns + 1) + " · img00"),
                  std::string::npos)
            << text;
    }
    const std::string labels = command_output("qpdf --json --json-key=pagelabels '" + p.pdf + "'");
    EXPECT_NE(labels.find("\"index\": 6,\n      \"label\": {\n        \"/P\": \"u:Plan\""), std::string::npos) << labels;
    EXPECT_NE(page_text(p.pdf, 7).find("les pages 1 à 6 de ce document sur papier Letter en paysage"),
              std::string::npos);

    // On the map, above the instructions: the columns' numbers in a line
    // along the grid's top edge, the rows' in a column along its left edge,
    // and each sheet's number once, in its cell.
    // (The heading ends with "imgnnn.bmp.", the instructions start with
    // "Impression".)
    std::vector<Word> numbers;
    double heading_bottom = 0, text_top = 1e9;
    const std::vector<Word> words = words_of(p.pdf, 7);
    for (const Word &w : words) {
        if (w.text == "Impression") text_top = w.y0;
        if (w.text == "imgnnn.bmp." && heading_bottom == 0) heading_bottom = w.y1;
    }
    for (const Word &w : words)
        if (w.y0 > heading_bottom && w.y1 < text_top && w.text.find_first_not_of("0123456789") == std::string::npos)
            numbers.push_back(w);
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(sheets + columns + rows));
    const auto take = [&numbers](auto edge) {
        double least = 1e9;
        for (const Word &w : numbers) least = std::min(least, edge(w));
        std::vector<Word> taken, rest;
        for (const Word &w : numbers) (edge(w) < least + 1 ? taken : rest).push_back(w);
        numbers = rest;
        return taken;
    };
    std::vector<Word> along_top = take([](const Word &w) { return w.y0; });
    std::vector<Word> along_left = take([](const Word &w) { return w.x0; });
    std::sort(along_top.begin(), along_top.end(), [](const Word &a, const Word &b) { return a.x0 < b.x0; });
    std::sort(along_left.begin(), along_left.end(), [](const Word &a, const Word &b) { return a.y0 < b.y0; });
    ASSERT_EQ(along_top.size(), static_cast<std::size_t>(columns));
    ASSERT_EQ(along_left.size(), static_cast<std::size_t>(rows));
    for (int k = 0; k < columns; ++k) EXPECT_EQ(along_top[k].text, std::to_string(k + 1));  // left to right
    for (int k = 0; k < rows; ++k) EXPECT_EQ(along_left[k].text, std::to_string(k + 1));   // top to bottom
    std::vector<Word> cells(static_cast<std::size_t>(sheets) + 1);
    for (const Word &w : numbers) {
        const int k = std::stoi(w.text);
        ASSERT_TRUE(k >= 1 && k <= sheets && cells[k].text.empty()) << w.text;
        cells[k] = w;
    }
    for (int k = 1; k <= sheets; ++k) {
        const Word &c = cells[k];
        const Word &column = along_top[(k - 1) % columns], &row = along_left[(k - 1) / columns];
        // Under its column's number, beside its row's, within their cells.
        EXPECT_LT(c.x0, column.x0) << k;
        EXPECT_GT(c.y0, column.y1) << k;
        EXPECT_GT(c.x0, row.x1) << k;
        EXPECT_LT(c.y0, row.y0) << k;
        if ((k - 1) % columns) {
            EXPECT_NEAR(c.y0, cells[k - 1].y0, 0.5) << k;
            EXPECT_GT(c.x0, along_top[(k - 2) % columns].x1) << k;
        }
        if (k > columns) {
            EXPECT_NEAR(c.x0, cells[k - columns].x0, 0.5) << k;
            EXPECT_GT(c.y0, along_left[(k - 1) / columns - 1].y1) << k;
        }
    }
}

// What a person finds on a sheet's rendering, reading only its ink: the
// registration lines below the picture and on its left, the cut marks and
// the join marks that cross those lines.  Positions are pixel edges: a
// stroke two pixels thick lies on the edge between them.
struct Marks {
    bool found = false;
    int line_y = 0, line_x = 0;         // the registration lines' first row and column
    int left = 0, right = 0;            // the picture's edges, from the cut marks below it
    int top = 0, bottom = 0;            // from the cut marks on its left
    int join_x = -1, join_y = -1;       // the join marks: where the next sheets' trimmed edges go
    std::string why;
};

// The first of the consecutive rows (or columns) that hold the page's
// longest run of ink, and their count: the registration line runs from
// margin to margin, longer than any cut mark.
bool longest_runs(const Rendering &r, bool rows, int &first, int &count) {
    const int lines = rows ? r.height : r.width, along = rows ? r.width : r.height;
    std::vector<int> best(static_cast<std::size_t>(lines));
    for (int k = 0; k < lines; ++k) {
        int run = 0;
        for (int j = 0; j < along; ++j) {
            run = (rows ? r.at(j, k) : r.at(k, j)) ? run + 1 : 0;
            best[k] = std::max(best[k], run);
        }
    }
    const int longest = *std::max_element(best.begin(), best.end());
    first = -1;
    count = 0;
    for (int k = 0; k < lines; ++k) {
        if (best[k] < longest - 2) continue;
        if (first < 0) first = k;
        else if (k != first + count) return false;  // two lines
        ++count;
    }
    return longest >= along / 2;
}

// Strokes across the rows (or columns) k of a rendering: consecutive k
// where `ink` holds, each with whether `crosses` held on one of them.
struct Stroke {
    int first = 0, last = 0;
    bool crossing = false;
    int edge() const { return (first + last + 1) / 2; }
};
template <class Ink, class Crosses>
std::vector<Stroke> strokes_along(int from, int to, Ink ink, Crosses crosses) {
    std::vector<Stroke> strokes;
    for (int k = from; k < to; ++k) {
        if (!ink(k)) continue;
        if (strokes.empty() || strokes.back().last != k - 1) strokes.push_back({k, k, false});
        strokes.back().last = k;
        strokes.back().crossing = strokes.back().crossing || crosses(k);
    }
    return strokes;
}

Marks find_marks(const Rendering &r) {
    Marks m;
    int rows = 0, columns = 0;
    if (!longest_runs(r, true, m.line_y, rows) || !longest_runs(r, false, m.line_x, columns)) {
        m.why = "no registration lines";
        return m;
    }
    // A stroke reaches this far beyond its line, into the margin.
    constexpr int kReach = 15;
    const auto run = [&r](int x0, int y0, int dx, int dy) {
        for (int k = 0; k < kReach; ++k) {
            const int x = x0 + k * dx, y = y0 + k * dy;
            if (x < 0 || y < 0 || x >= r.width || y >= r.height || !r.at(x, y)) return false;
        }
        return true;
    };
    // Vertical strokes below the line (not the left line itself); those that
    // cross it reach above it.
    const std::vector<Stroke> below = strokes_along(
        m.line_x + columns, r.width, [&](int x) { return run(x, m.line_y + rows, 0, 1); },
        [&](int x) { return r.at(x, m.line_y - 2); });
    // Horizontal strokes left of the left line (not the line below the
    // picture); those that cross it reach right of it.
    const std::vector<Stroke> beside = strokes_along(
        0, m.line_y, [&](int y) { return run(m.line_x - 1, y, -1, 0); },
        [&](int y) { return r.at(m.line_x + columns + 1, y); });
    if (below.size() < 2 || beside.size() < 2) {
        m.why = "cut marks missing: " + std::to_string(below.size()) + " below, " + std::to_string(beside.size()) +
                " beside";
        return m;
    }
    m.left = below.front().edge();
    m.right = below.back().edge();
    m.top = beside.front().edge();
    m.bottom = beside.back().edge();
    for (const Stroke &s : below)
        if (s.crossing) m.join_x = s.edge();
    for (const Stroke &s : beside)
        if (s.crossing) m.join_y = s.edge();
    m.found = true;
    return m;
}

// The joined poster, one bit a pixel, sheets pasted over each other.
struct Wall {
    long width = 0, height = 0;
    std::vector<uint8_t> bits;
    Wall(long w, long h) : width(w), height(h), bits(static_cast<std::size_t>((w + 7) / 8 * h)) {}
    void set(long x, long y, bool ink) {
        uint8_t &b = bits[static_cast<std::size_t>(y * ((width + 7) / 8) + x / 8)];
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
        b = ink ? b | mask : b & ~mask;
    }
    bool at(long x, long y) const { return bits[static_cast<std::size_t>(y * ((width + 7) / 8) + x / 8)] >> (7 - x % 8) & 1; }
};

// A 2 x 2 poster on Letter with a glue strip of 10 mm, joined as the map
// tells: sheets in page order, each trimmed on the left (outside the left
// column) and at the top (outside the top row) through its cut marks, laid
// with its trimmed left edge on its left neighbour's join mark and its line
// below the picture running on from the neighbour's, or, in the left
// column, its trimmed top on the join mark beside the sheet above and its
// left line running on from that sheet's.  Nothing of the layout is used but
// the number of columns, which the map shows.  Trimmed at the end through
// the outer cut marks, the wall is the mosaic.
TEST(sheets_test, sheets_joined_by_their_marks_give_the_mosaic) {
    Poster p;
    print_poster(p, test_paper("letter", 5, 10));
    const Mosaic mosaic = test_mosaic(p.layout);
    const int columns = p.layout.sheets.across.count, sheets = p.layout.sheets.count();
    ASSERT_EQ(sheets, 6);
    ASSERT_GT(p.layout.sheets.overlap, 0);

    std::vector<Marks> marks(static_cast<std::size_t>(sheets) + 1);
    std::vector<long> ox(marks.size()), oy(marks.size());  // each sheet's corner on the wall
    Wall wall(3 * 6600L + 2000, 2 * 5100L + 2000);
    long poster_x = 0, poster_y = 0, poster_right = 0, poster_bottom = 0;
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        SCOPED_TRACE("sheet " + std::to_string(sheet));
        const Rendering r = render_page(p.pdf, sheet);
        ASSERT_GT(r.width, 0);
        EXPECT_EQ(check_sheet(r, p.layout, sheet, mosaic), "");
        Marks &m = marks[sheet];
        m = find_marks(r);
        ASSERT_TRUE(m.found) << m.why;
        const int column = (sheet - 1) % columns, row = (sheet - 1) / columns;
        if (sheet == 1) {
            ox[sheet] = 1000;
            oy[sheet] = 1000;
        } else if (column > 0) {
            const Marks &left = marks[sheet - 1];
            ASSERT_GE(left.join_x, 0) << "no join mark on sheet " << sheet - 1;
            ox[sheet] = ox[sheet - 1] + left.join_x - m.left;
            oy[sheet] = oy[sheet - 1] + left.line_y - m.line_y;
        } else {
            const Marks &above = marks[sheet - columns];
            ASSERT_GE(above.join_y, 0) << "no join mark on sheet " << sheet - columns;
            ox[sheet] = ox[sheet - columns] + above.line_x - m.line_x;
            oy[sheet] = oy[sheet - columns] + above.join_y - m.top;
        }
        // The trimmed sheet, pasted over what lies there.
        const int from_x = column > 0 ? m.left : 0, from_y = row > 0 ? m.top : 0;
        for (int y = from_y; y < r.height; ++y)
            for (int x = from_x; x < r.width; ++x) {
                const long wx = ox[sheet] + x, wy = oy[sheet] + y;
                ASSERT_TRUE(wx >= 0 && wy >= 0 && wx < wall.width && wy < wall.height);
                wall.set(wx, wy, r.at(x, y));
            }
        if (sheet == 1) {
            poster_x = ox[sheet] + m.left;
            poster_y = oy[sheet] + m.top;
        }
        if (column == columns - 1) poster_right = ox[sheet] + m.right;
        if (sheet == sheets) poster_bottom = oy[sheet] + m.bottom;
    }
    ASSERT_EQ(poster_right - poster_x, 2L * kWidth);
    ASSERT_EQ(poster_bottom - poster_y, 2L * kHeight);
    long wrong = 0;
    for (long y = 0; y < 2L * kHeight; ++y)
        for (long x = 0; x < 2L * kWidth; ++x) wrong += wall.at(poster_x + x, poster_y + y) != mosaic.ink(x, y);
    EXPECT_EQ(wrong, 0);
}

}  // namespace
