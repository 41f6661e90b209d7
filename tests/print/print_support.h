// Helpers of the printed poster's tests: small asymmetric tiles, tile bitmap
// files, and the outside tools (qpdf, poppler's pdftoppm and pdftotext) that
// look at a PDF as a reader or a printer would.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "print/poster_layout.h"
#include "print/tile_source.h"

// The layout of the real poster with tiles of `width` x `height` on `paper`
// (A4 with its default margin, no strip).
PosterLayout test_layout(int n, int width, int height, int preview_long_side = 2000, const Paper &paper = Paper{});

// A paper of --paper's `name` with `margin_mm` and `overlap_mm`.
Paper test_paper(const char *name, double margin_mm = 5, double overlap_mm = 0);

// A picture that differs from tile to tile and from its mirror images: a
// block in the top-left corner as wide as the number is large, a diagonal
// from the top edge, a dotted row whose height gives the number, and, when
// `noisy`, noise on the right quarter (which Group 4 compresses badly).
TilePicture test_picture(int width, int height, int number, bool noisy = true);

// Ink pixels of a picture.
long ink_count(const TilePicture &picture);
bool ink_at(const TilePicture &picture, int x, int y);

// Pictures handed over from memory; a missing number cannot be had.
class PictureSource : public TileSource {
public:
    std::map<int, TilePicture> pictures;
    bool load(int number, TilePicture &picture, std::string &message) const override;
};

// A tile bitmap file as the program writes it: the shipped template's
// header with the picture's size, rows from the bottom up, ink as clear
// pixels (black in the template's palette); `inverted_palette` swaps the
// palette and the bits, which shows the same picture.
std::string tile_bitmap_bytes(const TilePicture &picture, bool inverted_palette = false);

// The printed picture of a tile bitmap file.
TilePicture picture_of_bitmap(const std::string &path);

// A command's standard output (standard error merged), and its status.
std::string command_output(const std::string &command, int *status = nullptr);

// qpdf --check passes on `pdf`.
void expect_valid_pdf(const std::string &pdf);

// One page of a PDF rendered by pdftoppm -mono at `dpi`: ink as true.
struct Rendering {
    int width = 0, height = 0;
    std::vector<uint8_t> ink;  // width * height, rows from the top
    bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
};
Rendering render_page(const std::string &pdf, int page, int dpi = 600);

// The text of one page, as pdftotext gives it.
std::string page_text(const std::string &pdf, int page);

// An 8-bit grey PNG file.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> grey;
    int at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};
GreyImage read_png(const std::string &path);

// The tiles edge to edge as the layout lays them (tile n * column + row at
// column, row).
struct Mosaic {
    int n = 0, tile_width = 0, tile_height = 0;
    std::vector<TilePicture> tiles;
    bool ink(long x, long y) const;
};
Mosaic test_mosaic(const PosterLayout &layout, bool noisy = false);

// What is wrong with the rendering of sheet `sheet`: the sheet's rectangle
// must hold the mosaic's pixels one for one at its place, the ring of pixels
// around it must be paper, and no ink may lie within the margin of an edge.
// "" when nothing is.
std::string check_sheet(const Rendering &page, const PosterLayout &layout, int sheet, const Mosaic &mosaic);

// The grey that the preview must show for a cell of the poster of `tiles`
// laid edge to edge (tile n * column + row at column, row): the cell's ink
// counted one pixel at a time, then the tone.
int expected_preview_grey(const PosterLayout &layout, const std::vector<TilePicture> &tiles, int cell_x, int cell_y);
