/*
 * Draws one-bit test tiles and reads printed files back into pixels, so that tests can compare the
 * two. test_picture depends only on its arguments, so test_mosaic can draw a poster's tiles a
 * second time; check_sheet holds a page from render_page against that mosaic, and
 * expected_preview_grey works out what a pixel from read_png should be. In a TilePicture a set bit
 * is ink and a byte's high bit is its leftmost pixel, which the drawing and the conversions rely
 * on. The file readers answer a failure with an empty result, so a caller must check the size
 * before it asks for pixels.
 */
#include "print_support.h"

#include <png.h>

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tile/bmp_header.h"

PosterLayout test_layout(int n, int width, int height, int preview_long_side, const Paper &paper) {
    PosterLayout l = poster_layout(n, width, height, 600, 7.657, 8.0, paper);
    // Set after poster_layout has run, so it replaces the preview size without affecting the rest
    // of the layout.
    l.preview_long_side = preview_long_side;
    return l;
}

Paper test_paper(const char *name, double margin_mm, double overlap_mm) {
    Paper p;
    // EXPECT does not stop the test: an unknown name is reported, and a paper with the given
    // margin and overlap is still returned.
    EXPECT_TRUE(paper_from_text(name, p)) << name;
    p.margin_mm = margin_mm;
    p.overlap_mm = overlap_mm;
    return p;
}

namespace {

// Pixels outside the picture are dropped, so the patterns below may run over an edge. For x = 10
// the mask is 0x80 >> 2 = 0x20 in byte 1.
void set_ink(TilePicture &p, int x, int y) {
    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
        p.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

}  // namespace

// No bounds check here, unlike set_ink: x and y must lie in the picture.
bool ink_at(const TilePicture &p, int x, int y) { return p.row(y)[x / 8] >> (7 - x % 8) & 1; }

long ink_count(const TilePicture &p) {
    long n = 0;
    // Counts whole bytes, so bits past the width in a row's last byte would count too if they were
    // set.
    for (uint8_t b : p.bits) n += __builtin_popcount(b);
    return n;
}

TilePicture test_picture(int width, int height, int number, bool noisy) {
    TilePicture p;
    p.width = width;
    p.height = height;
    p.bits.assign(p.row_bytes() * static_cast<std::size_t>(height), 0);
    // The block is 2 + number pixels wide: 2 for tile 0, 5 for tile 3.
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 3 + number; ++x) set_ink(p, x, y);
    for (int k = 0; k < height; ++k) set_ink(p, width / 4 + k, k);
    // In a picture of 6 + number rows or fewer this row is clipped away, and with it one of the
    // marks that tell tiles apart.
    for (int x = 0; x < width / 2; x += 3) set_ink(p, x, 6 + number);
    // Seeded from the number, so the noise differs between tiles but is the same on each run.
    uint32_t seed = 2654435761u * static_cast<uint32_t>(number + 1);
    for (int y = 0; y < height && noisy; ++y)
        for (int x = width * 3 / 4; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Ink where the top three bits are zero, about one pixel in eight.
            if (seed >> 29 == 0) set_ink(p, x, y);
        }
    return p;
}

bool PictureSource::load(int number, TilePicture &picture, std::string &message) const {
    const auto at = pictures.find(number);
    if (at == pictures.end()) {
        message = "Page " + std::to_string(number) + " absente";
        return false;
    }
    picture = at->second;
    return true;
}

std::string tile_bitmap_bytes(const TilePicture &p, bool inverted_palette) {
    const BmpColour black{0, 0, 0}, white{255, 255, 255};
    // Both forms show the same picture: the ink byte 0xA0 is stored as 0x5F when clear bits are
    // black, and as 0xA0 when the palette is swapped.
    const auto header = inverted_palette ? mono_bmp_header(p.width, p.height, 23622, white, black)
                                         : mono_bmp_header(p.width, p.height, 23622, black, white);
    std::string bytes(header.begin(), header.end());
    for (int y = p.height - 1; y >= 0; --y)
        for (std::size_t k = 0; k < p.row_bytes(); ++k)
            bytes.push_back(static_cast<char>(inverted_palette ? p.row(y)[k] : ~p.row(y)[k]));
    return bytes;
}

TilePicture picture_of_bitmap(const std::string &path) {
    const std::vector<uint8_t> b = read_bytes(path);
    TilePicture p;
    // A one-bit BMP has 14 bytes of file header, 40 of info header and two palette entries of 4,
    // so its pixels start at byte 62. The palette itself is not read: a file made with
    // inverted_palette comes back with ink and paper exchanged.
    if (b.size() < 62) return p;
    p.width = le32(b, 18);
    p.height = le32(b, 22);
    p.bits.assign(p.row_bytes() * static_cast<std::size_t>(p.height), 0);
    // Checked before the copy, so that a truncated file gives an empty picture instead of reads
    // past its end.
    if (b.size() < 62 + p.bits.size()) return TilePicture{};
    // Black clear pixels, as the shipped template has them.
    for (int y = 0; y < p.height; ++y)
        for (std::size_t k = 0; k < p.row_bytes(); ++k)
            p.row(p.height - 1 - y)[k] = static_cast<uint8_t>(~b[62 + static_cast<std::size_t>(y) * p.row_bytes() + k]);
    return p;
}

std::string command_output(const std::string &command, int *status) {
    std::FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int s = pclose(pipe);
    // -1 stands for a command that a signal ended or that could not be started. A tool that is not
    // installed gives the shell's 127 instead.
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

void expect_valid_pdf(const std::string &pdf) {
    int status = -1;
    const std::string check = command_output("qpdf --check '" + pdf + "'", &status);
    // qpdf also exits with a nonzero status for mere warnings, so these fail the test too.
    EXPECT_EQ(status, 0) << pdf << ": " << check;
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

Rendering render_page(const std::string &pdf, int page, int dpi) {
    Rendering r;
    TempDir dir;
    const std::string p = std::to_string(page);
    int status = 0;
    command_output("pdftoppm -mono -r " + std::to_string(dpi) + " -f " + p + " -l " + p + " -singlefile '" + pdf +
                       "' '" + dir.file("page") + "'",
                   &status);
    const std::string pbm = read_file(dir.file("page.pbm"));
    if (status != 0 || pbm.size() < 3 || pbm.compare(0, 2, "P4") != 0) return r;
    // "P4", white space, width, white space, height, one white space, rows.
    std::size_t at = 2;
    // Reads the next decimal number and leaves the shared position just after it, so the width
    // must be read before the height.
    auto number = [&] {
        while (at < pbm.size() && std::isspace(static_cast<unsigned char>(pbm[at]))) ++at;
        int v = 0;
        while (at < pbm.size() && std::isdigit(static_cast<unsigned char>(pbm[at]))) v = v * 10 + (pbm[at++] - '0');
        return v;
    };
    r.width = number();
    r.height = number();
    // Exactly one byte is skipped: the first byte of pixels may itself have the value of a white
    // space.
    ++at;
    // Each PBM row is padded to a whole byte: 13 pixels take 2 bytes.
    const std::size_t row = (static_cast<std::size_t>(r.width) + 7) / 8;
    if (pbm.size() < at + row * static_cast<std::size_t>(r.height)) return Rendering{};
    // Unpacked to one byte a pixel. A set bit is black in PBM, so nothing is inverted here.
    r.ink.resize(static_cast<std::size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.ink[static_cast<std::size_t>(y) * r.width + x] =
                static_cast<uint8_t>(static_cast<unsigned char>(pbm[at + y * row + x / 8]) >> (7 - x % 8) & 1);
    return r;
}

std::string page_text(const std::string &pdf, int page) {
    const std::string p = std::to_string(page);
    // The final dash sends the text to standard output; the status is not looked at, so an error
    // message would come back as the text.
    return command_output("pdftotext -f " + p + " -l " + p + " '" + pdf + "' -");
}

GreyImage read_png(const std::string &path) {
    GreyImage g;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return g;
    // Noted before the format is overwritten, since libpng would otherwise convert a colour file
    // to grey and hide the difference.
    const bool grey = image.format == PNG_FORMAT_GRAY;
    image.format = PNG_FORMAT_GRAY;
    // The size depends on image.format, so it is taken after the format is set.
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!grey || !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return g;
    }
    g.width = static_cast<int>(image.width);
    g.height = static_cast<int>(image.height);
    g.grey = std::move(pixels);
    return g;
}

bool Mosaic::ink(long x, long y) const {
    // Tiles are numbered down the columns. With n = 2 and tiles of 64 x 40, the point (70, 10) is
    // in column 1, row 0: tile 2, pixel (6, 10).
    const int column = static_cast<int>(x / tile_width), row = static_cast<int>(y / tile_height);
    return ink_at(tiles[static_cast<std::size_t>(n * column + row)], static_cast<int>(x % tile_width),
                  static_cast<int>(y % tile_height));
}

// `noisy` must match the pictures that were printed, or check_sheet counts the noise as
// differences.
Mosaic test_mosaic(const PosterLayout &l, bool noisy) {
    Mosaic m;
    m.n = l.n;
    m.tile_width = l.tile_width;
    m.tile_height = l.tile_height;
    for (int number = 0; number < l.n * l.n; ++number)
        m.tiles.push_back(test_picture(l.tile_width, l.tile_height, number, noisy));
    return m;
}

std::string check_sheet(const Rendering &page, const PosterLayout &l, int sheet, const Mosaic &mosaic) {
    const SheetPlace s = place_of_sheet(l, sheet);
    std::ostringstream wrong;
    // The loops below index the rendering by the paper's measures, so a smaller page is reported
    // at once.
    if (page.width < l.sheets.paper_width || page.height < l.sheets.paper_height) {
        wrong << "a page of " << page.width << " x " << page.height << " pixels";
        return wrong.str();
    }
    long differ = 0, ring = 0, near_edge = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            differ += page.at(s.left + x, s.top + y) != mosaic.ink(s.x + x, s.y + y);
    // These two lines include the corners and the vertical ones leave them out, so each pixel of
    // the ring counts once.
    for (int x = s.left - 1; x <= s.left + s.width; ++x) ring += page.at(x, s.top - 1) + page.at(x, s.top + s.height);
    for (int y = s.top; y < s.top + s.height; ++y) ring += page.at(s.left - 1, y) + page.at(s.left + s.width, y);
    const int m = l.sheets.margin;
    // Goes over the whole rendering: pixels beyond the paper's size, where rounding made the page
    // larger, count as margin too.
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if ((x < m || y < m || x >= l.sheets.paper_width - m || y >= l.sheets.paper_height - m) && page.at(x, y))
                ++near_edge;
    if (differ) wrong << differ << " pixels of the picture differ from the mosaic; ";
    if (ring) wrong << ring << " pixels of ink touch the picture; ";
    if (near_edge) wrong << near_edge << " pixels of ink within the margin; ";
    return wrong.str();
}

int expected_preview_grey(const PosterLayout &l, const std::vector<TilePicture> &tiles, int cell_x, int cell_y) {
    const PreviewSize size = preview_size(l);
    const long across = static_cast<long>(l.n) * l.tile_width, down = static_cast<long>(l.n) * l.tile_height;
    long ink = 0, area = 0;
    // A poster pixel p belongs to cell floor(p * cells / pixels).
    const long x_from = cell_x * across / size.width - 2, y_from = cell_y * down / size.height - 2;
    // The window starts 2 pixels early and ends late because the division rounds down; the exact
    // test inside decides. With 128 pixels in 50 cells, cell 3 scans pixels 5 to 11 and keeps 8, 9
    // and 10.
    for (long py = std::max(0L, y_from); py < down && py <= y_from + down / size.height + 4; ++py) {
        if (py * size.height / down != cell_y) continue;
        for (long px = std::max(0L, x_from); px < across && px <= x_from + across / size.width + 4; ++px) {
            if (px * size.width / across != cell_x) continue;
            ++area;
            const int column = static_cast<int>(px / l.tile_width), row = static_cast<int>(py / l.tile_height);
            const TilePicture &t = tiles[static_cast<std::size_t>(l.n * column + row)];
            ink += ink_at(t, static_cast<int>(px % l.tile_width), static_cast<int>(py % l.tile_height));
        }
    }
    // No ink gives 255 and full ink 0; a share of 1/64 has the cube root 0.25, so 191.25, rounded
    // to 191. The cell must hold at least one poster pixel, so the preview may not be larger than
    // the poster.
    return static_cast<int>(std::lround(255.0 * (1.0 - std::cbrt(static_cast<double>(ink) / area))));
}
