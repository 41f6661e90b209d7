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

PosterLayout test_layout(int n, int width, int height, int preview_long_side) {
    PosterLayout l = poster_layout(n, width, height, 600, 297, 210, 7.657, 8.0);
    l.preview_long_side = preview_long_side;
    return l;
}

namespace {

void set_ink(TilePicture &p, int x, int y) {
    if (x >= 0 && y >= 0 && x < p.width && y < p.height)
        p.row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

}  // namespace

bool ink_at(const TilePicture &p, int x, int y) { return p.row(y)[x / 8] >> (7 - x % 8) & 1; }

long ink_count(const TilePicture &p) {
    long n = 0;
    for (uint8_t b : p.bits) n += __builtin_popcount(b);
    return n;
}

TilePicture test_picture(int width, int height, int number, bool noisy) {
    TilePicture p;
    p.width = width;
    p.height = height;
    p.bits.assign(p.row_bytes() * static_cast<std::size_t>(height), 0);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 3 + number; ++x) set_ink(p, x, y);
    for (int k = 0; k < height; ++k) set_ink(p, width / 4 + k, k);
    for (int x = 0; x < width / 2; x += 3) set_ink(p, x, 6 + number);
    uint32_t seed = 2654435761u * static_cast<uint32_t>(number + 1);
    for (int y = 0; y < height && noisy; ++y)
        for (int x = width * 3 / 4; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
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
    if (b.size() < 62) return p;
    p.width = le32(b, 18);
    p.height = le32(b, 22);
    p.bits.assign(p.row_bytes() * static_cast<std::size_t>(p.height), 0);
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
    if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return out;
}

void expect_valid_pdf(const std::string &pdf) {
    int status = -1;
    const std::string check = command_output("qpdf --check '" + pdf + "'", &status);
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
    auto number = [&] {
        while (at < pbm.size() && std::isspace(static_cast<unsigned char>(pbm[at]))) ++at;
        int v = 0;
        while (at < pbm.size() && std::isdigit(static_cast<unsigned char>(pbm[at]))) v = v * 10 + (pbm[at++] - '0');
        return v;
    };
    r.width = number();
    r.height = number();
    ++at;
    const std::size_t row = (static_cast<std::size_t>(r.width) + 7) / 8;
    if (pbm.size() < at + row * static_cast<std::size_t>(r.height)) return Rendering{};
    r.ink.resize(static_cast<std::size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            r.ink[static_cast<std::size_t>(y) * r.width + x] =
                static_cast<uint8_t>(static_cast<unsigned char>(pbm[at + y * row + x / 8]) >> (7 - x % 8) & 1);
    return r;
}

std::string page_text(const std::string &pdf, int page) {
    const std::string p = std::to_string(page);
    return command_output("pdftotext -f " + p + " -l " + p + " '" + pdf + "' -");
}

GreyImage read_png(const std::string &path) {
    GreyImage g;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return g;
    const bool grey = image.format == PNG_FORMAT_GRAY;
    image.format = PNG_FORMAT_GRAY;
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

bool find_picture(const Rendering &page, const TilePicture &picture, int x, int y, int &found_x, int &found_y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x0 = x + dx, y0 = y + dy;
            if (x0 < 0 || y0 < 0 || x0 + picture.width > page.width || y0 + picture.height > page.height) continue;
            bool same = true;
            for (int py = 0; py < picture.height && same; ++py)
                for (int px = 0; px < picture.width && same; ++px)
                    same = page.at(x0 + px, y0 + py) == ink_at(picture, px, py);
            if (same) {
                found_x = x0;
                found_y = y0;
                return true;
            }
        }
    return false;
}

std::string check_margins(const Rendering &page, const TilePicture &picture, int x, int y) {
    const double pt = 600.0 / 72.0;
    const int corner = static_cast<int>(std::ceil(10 * pt));
    const int x1 = x + picture.width, y1 = y + picture.height;
    std::ostringstream wrong;
    int corner_ink[4] = {0, 0, 0, 0};
    long label_ink = 0;
    for (int py = 0; py < page.height; ++py)
        for (int px = 0; px < page.width; ++px) {
            const bool inside = px >= x && px < x1 && py >= y && py < y1;
            if (inside || !page.at(px, py)) continue;
            const bool ring = px >= x - 1 && px <= x1 && py >= y - 1 && py <= y1;
            if (ring) {
                wrong << "ink touching the picture at " << px << "," << py << "; ";
                continue;
            }
            int k = 0;
            bool in_corner = false;
            for (const int cx : {x, x1})
                for (const int cy : {y, y1}) {
                    if (std::abs(px - cx) <= corner && std::abs(py - cy) <= corner) {
                        in_corner = true;
                        ++corner_ink[k];
                    }
                    ++k;
                }
            const bool in_label = px >= x + static_cast<int>(11 * pt) && py >= y1 + static_cast<int>(2 * pt) &&
                                  py <= y1 + static_cast<int>(15 * pt);
            if (in_label) ++label_ink;
            if (!in_corner && !in_label) {
                wrong << "stray ink at " << px << "," << py << "; ";
                if (wrong.tellp() > 400) return wrong.str();
            }
        }
    for (int k = 0; k < 4; ++k)
        if (corner_ink[k] == 0) wrong << "no cut mark at corner " << k << "; ";
    if (label_ink == 0) wrong << "no label; ";
    return wrong.str();
}

int expected_preview_grey(const PosterLayout &l, const std::vector<TilePicture> &tiles, int cell_x, int cell_y) {
    const PreviewSize size = preview_size(l);
    const long across = static_cast<long>(l.n) * l.tile_width, down = static_cast<long>(l.n) * l.tile_height;
    long ink = 0, area = 0;
    // A poster pixel p belongs to cell floor(p * cells / pixels).
    const long x_from = cell_x * across / size.width - 2, y_from = cell_y * down / size.height - 2;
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
    return static_cast<int>(std::lround(255.0 * (1.0 - std::cbrt(static_cast<double>(ink) / area))));
}
