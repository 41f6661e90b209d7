#include "print/preview.h"

#include <algorithm>
#include <cmath>

namespace {

// The poster pixel where cell `cell` of `cells` begins, over `pixels`.
long cell_start(long cell, long cells, long pixels) { return (cell * pixels + cells - 1) / cells; }

// The cell of poster pixel `pixel`.
int cell_of(long pixel, long cells, long pixels) { return static_cast<int>(pixel * cells / pixels); }

// Set bits of a 64-bit word, without relying on a popcount instruction
// that the target may lack.
inline uint32_t ones(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// The row's pixels as 64-bit words, the leftmost pixel in the top bit, the
// last word padded with paper.
void load_words(const uint8_t *row, std::size_t bytes, std::vector<uint64_t> &words) {
    words.assign((bytes + 7) / 8, 0);
    std::size_t k = 0;
    for (; k + 8 <= bytes; k += 8) {
        const uint8_t *p = row + k;
        words[k / 8] = static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
                       static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
                       static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
                       static_cast<uint64_t>(p[6]) << 8 | p[7];
    }
    for (; k < bytes; ++k) words[k / 8] |= static_cast<uint64_t>(row[k]) << (56 - 8 * (k % 8));
}

}  // namespace

uint8_t preview_tone(uint32_t ink, uint32_t area) {
    if (area == 0) return 255;
    const double share = static_cast<double>(ink) / static_cast<double>(area);
    return static_cast<uint8_t>(std::lround(255.0 * (1.0 - std::cbrt(share))));
}

PreviewCounts::PreviewCounts(const PosterLayout &layout) : layout_(layout), size_(preview_size(layout)) {
    const long across = static_cast<long>(layout.n) * layout.tile_width;
    const long down = static_cast<long>(layout.n) * layout.tile_height;
    for (long x = 0; x <= size_.width; ++x) x_start_.push_back(cell_start(x, size_.width, across));
    for (long y = 0; y <= size_.height; ++y) y_start_.push_back(cell_start(y, size_.height, down));
    ink_.assign(static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height), 0);
}

PreviewCounts::Block PreviewCounts::count(const TilePicture &picture, int column, int row) const {
    Block b;
    count(picture, column, row, 0, picture.height, b);
    return b;
}

void PreviewCounts::count(const TilePicture &picture, int column, int row, int first_row, int end_row,
                          Block &b) const {
    const long across = static_cast<long>(layout_.n) * layout_.tile_width;
    const long down = static_cast<long>(layout_.n) * layout_.tile_height;
    const long left = static_cast<long>(column) * layout_.tile_width;
    const long top = static_cast<long>(row) * layout_.tile_height;
    b.x = cell_of(left, size_.width, across);
    b.y = cell_of(top + first_row, size_.height, down);
    b.width = cell_of(left + picture.width - 1, size_.width, across) - b.x + 1;
    b.height = end_row > first_row ? cell_of(top + end_row - 1, size_.height, down) - b.y + 1 : 0;
    b.ink.assign(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height), 0);

    // The cell columns' edges within the tile's rows.
    std::vector<int> edges(static_cast<std::size_t>(b.width) + 1);
    for (int c = 0; c <= b.width; ++c)
        edges[c] = static_cast<int>(std::clamp(x_start_[b.x + c], left, left + picture.width) - left);
    // Ink before each cell edge of a row, from one pass over its words:
    // a cell's count is the difference between its two edges.
    std::vector<uint64_t> words;
    std::vector<uint32_t> before(static_cast<std::size_t>(b.width) + 1);
    for (int y = first_row; y < end_row; ++y) {
        load_words(picture.row(y), picture.row_bytes(), words);
        uint32_t total = 0;  // ink in the words before word `w`
        std::size_t w = 0;
        for (int c = 0; c <= b.width; ++c) {
            const int edge = edges[c];
            for (; w < static_cast<std::size_t>(edge) / 64; ++w) total += ones(words[w]);
            const int bit = edge % 64;
            before[c] = total + (bit ? ones(words[w] >> (64 - bit)) : 0);
        }
        const int cell_row = cell_of(top + y, size_.height, down) - b.y;
        uint16_t *out = b.ink.data() + static_cast<std::size_t>(cell_row) * b.width;
        for (int c = 0; c < b.width; ++c) out[c] = static_cast<uint16_t>(out[c] + before[c + 1] - before[c]);
    }
}

void PreviewCounts::add(const Block &b) {
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
        {
            uint16_t &cell = ink_[static_cast<std::size_t>(b.y + y) * size_.width + b.x + x];
            cell = static_cast<uint16_t>(cell + b.ink[static_cast<std::size_t>(y) * b.width + x]);
        }
}

std::vector<uint8_t> PreviewCounts::grey() const {
    std::vector<uint8_t> g(ink_.size());
    // Cells come in a few areas only; each area's tones are worked out once.
    std::vector<std::vector<uint8_t>> tones;
    std::vector<long> tone_area;
    for (int y = 0; y < size_.height; ++y) {
        const long rows = y_start_[y + 1] - y_start_[y];
        for (int x = 0; x < size_.width; ++x) {
            const long area = rows * (x_start_[x + 1] - x_start_[x]);
            std::size_t t = 0;
            while (t < tone_area.size() && tone_area[t] != area) ++t;
            if (t == tone_area.size()) {
                tone_area.push_back(area);
                tones.emplace_back();
                for (long ink = 0; ink <= area; ++ink)
                    tones.back().push_back(preview_tone(static_cast<uint32_t>(ink), static_cast<uint32_t>(area)));
            }
            const std::size_t at = static_cast<std::size_t>(y) * size_.width + x;
            g[at] = tones[t][ink_[at]];
        }
    }
    return g;
}
