#include "print/preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <immintrin.h>

namespace {

// The poster pixel where cell `cell` of `cells` begins, over `pixels`.
long cell_start(long cell, long cells, long pixels) { return (cell * pixels + cells - 1) / cells; }

// The cell of poster pixel `pixel`.
int cell_of(long pixel, long cells, long pixels) { return static_cast<int>(pixel * cells / pixels); }

// A cell edge within a tile's row of 64-bit words (the leftmost pixel in the
// top bit): the word it falls in, and the pixels of that word left of it.
struct Edge {
    int32_t word;
    uint64_t left;  // a mask of those pixels
};

// What one cell row of a tile takes: its picture rows, the tile's cell
// edges, the counts to add to.
struct CellRow {
    const uint8_t *first_row;
    std::size_t row_bytes;
    int rows;
    const Edge *edges;  // cells + 1
    int cells;
    uint16_t *ink;
};

// Set bits of a 64-bit word: the processor's instruction where the caller is
// built for it, else a few shifts and adds.
template <bool kInstruction>
__attribute__((always_inline)) inline uint32_t ones(uint64_t x) {
    if (kInstruction) return static_cast<uint32_t>(__builtin_popcountll(x));
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<uint32_t>((x * 0x0101010101010101ull) >> 56);
}

// Row `row`'s word `k`, the leftmost pixel in the top bit; past the row, paper.
inline uint64_t word_of(const uint8_t *row, std::size_t bytes, std::size_t k) {
    if (8 * k + 8 <= bytes) {
        uint64_t w;
        std::memcpy(&w, row + 8 * k, 8);
        return __builtin_bswap64(w);
    }
    uint64_t w = 0;
    for (std::size_t b = 8 * k; b < bytes && b < 8 * k + 8; ++b) w |= static_cast<uint64_t>(row[b]) << (56 - 8 * (b - 8 * k));
    return w;
}

// A cell row's rows summed pixel by pixel into bit planes (plane p holds bit
// p of each pixel's count), so that the cells' edges are visited once a
// plane rather than once a row.  The planes are kept from call to call, each
// `stride` words with a word of paper after the row for the edge at its
// end; pixels in the rows' order, the leftmost in each word's top bit.
struct Planes {
    std::vector<uint64_t> words;
    std::size_t stride = 0;
    int count = 0;

    // Room for the planes of `c`, all paper.
    void clear_for(const CellRow &c) {
        stride = (c.row_bytes + 7) / 8 + 1;
        count = 0;
        while ((1 << count) <= c.rows) ++count;
        if (words.size() < stride * static_cast<std::size_t>(count)) words.resize(stride * count);
        std::fill(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(stride * count), 0);
    }
    uint64_t *plane(int p) { return words.data() + static_cast<std::size_t>(p) * stride; }
    const uint64_t *plane(int p) const { return words.data() + static_cast<std::size_t>(p) * stride; }
};

// A cell's count is the sum over the planes of 2^p times the plane's set
// bits between its edges: the difference of that weighted sum from the
// row's start to each edge, taken once an edge for all the planes.  Most
// words of a line drawing are paper in every plane; an edge in one of them
// adds nothing to the sum before its word.
template <bool kInstruction, int kPlanes>
__attribute__((always_inline)) inline void count_planes(const CellRow &c, const Planes &planes, int count) {
    thread_local std::vector<uint32_t> before;  // the weighted sum up to each word
    thread_local std::vector<uint64_t> inked;   // the pixels of each word with ink in some plane
    const std::size_t stride = planes.stride;
    if (before.size() < stride) {
        before.resize(stride);
        inked.resize(stride);
    }
    const int n = kPlanes ? kPlanes : count;
    const uint64_t *const first = planes.words.data();
    uint32_t total = 0;
    for (std::size_t k = 0; k < stride; ++k) {
        before[k] = total;
        uint64_t any = 0;
#pragma GCC unroll 8
        for (int p = 0; p < n; ++p) {
            const uint64_t w = first[static_cast<std::size_t>(p) * stride + k];
            total += ones<kInstruction>(w) << p;
            any |= w;
        }
        inked[k] = any;
    }
    const auto at = [&](const Edge &e) {
        const std::size_t k = static_cast<std::size_t>(e.word);
        uint32_t sum = before[k];
        if (inked[k] & e.left) {
#pragma GCC unroll 8
            for (int p = 0; p < n; ++p) sum += ones<kInstruction>(first[static_cast<std::size_t>(p) * stride + k] & e.left) << p;
        }
        return sum;
    };
    uint32_t left = at(c.edges[0]);
    for (int cell = 0; cell < c.cells; ++cell) {
        const uint32_t right = at(c.edges[cell + 1]);
        c.ink[cell] = static_cast<uint16_t>(c.ink[cell] + (right - left));
        left = right;
    }
}

template <bool kInstruction>
__attribute__((always_inline)) inline void count_planes(const CellRow &c, const Planes &planes) {
    switch (planes.count) {
    case 1: return count_planes<kInstruction, 1>(c, planes, 1);
    case 2: return count_planes<kInstruction, 2>(c, planes, 2);
    case 3: return count_planes<kInstruction, 3>(c, planes, 3);
    case 4: return count_planes<kInstruction, 4>(c, planes, 4);
    case 5: return count_planes<kInstruction, 5>(c, planes, 5);
    case 6: return count_planes<kInstruction, 6>(c, planes, 6);
    default: return count_planes<kInstruction, 0>(c, planes, planes.count);
    }
}

// The counts of one cell row, a word at a time.
template <bool kInstruction>
__attribute__((always_inline)) inline void count_cell_row(const CellRow &c) {
    thread_local Planes planes;
    planes.clear_for(c);
    const std::size_t words = planes.stride - 1;
    for (int r = 0; r < c.rows; ++r) {
        const uint8_t *row = c.first_row + static_cast<std::size_t>(r) * c.row_bytes;
        for (std::size_t k = 0; k < words; ++k) {
            uint64_t carry = word_of(row, c.row_bytes, k);
            for (int p = 0; p < planes.count && carry; ++p) {
                uint64_t &plane = planes.plane(p)[k];
                const uint64_t both = plane & carry;
                plane ^= carry;
                carry = both;
            }
        }
    }
    count_planes<kInstruction>(c, planes);
}

void count_portable(const CellRow &c) { count_cell_row<false>(c); }
__attribute__((target("popcnt"))) void count_popcnt(const CellRow &c) { count_cell_row<true>(c); }

// The planes of one cell row, 32 bytes of every row at a time with the
// planes in registers.  Adding bit by bit is the same in whatever order the
// bytes come, so the planes are summed in the rows' own byte order and each
// word turned round once at the end, rather than every word of every row.
template <int kPlanes>
__attribute__((target("avx2"))) void sum_planes_avx2(const CellRow &c, Planes &planes) {
    for (std::size_t k = 0; k < c.row_bytes; k += 32) {
        const std::size_t n = std::min<std::size_t>(32, c.row_bytes - k);
        __m256i acc[kPlanes];
#pragma GCC unroll 8
        for (int p = 0; p < kPlanes; ++p) acc[p] = _mm256_setzero_si256();
        const uint8_t *at = c.first_row + k;
        for (int r = 0; r < c.rows; ++r, at += c.row_bytes) {
            __m256i carry;
            if (n == 32) {
                carry = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at));
            } else {
                alignas(32) uint8_t part[32] = {};
                std::memcpy(part, at, n);
                carry = _mm256_load_si256(reinterpret_cast<const __m256i *>(part));
            }
#pragma GCC unroll 8
            for (int p = 0; p < kPlanes; ++p) {
                const __m256i both = _mm256_and_si256(acc[p], carry);
                acc[p] = _mm256_xor_si256(acc[p], carry);
                carry = both;
            }
        }
#pragma GCC unroll 8
        for (int p = 0; p < kPlanes; ++p) {
            alignas(32) uint8_t bytes[32];
            _mm256_store_si256(reinterpret_cast<__m256i *>(bytes), acc[p]);
            std::memcpy(reinterpret_cast<uint8_t *>(planes.plane(p)) + k, bytes, n);
        }
    }
    for (int p = 0; p < kPlanes; ++p) {
        uint64_t *plane = planes.plane(p);
        for (std::size_t w = 0; w < planes.stride; ++w) plane[w] = __builtin_bswap64(plane[w]);
    }
}

// Up to 255 rows a cell row, in registers; the taller ones a word at a time.
__attribute__((target("avx2,popcnt"))) void count_avx2(const CellRow &c) {
    thread_local Planes planes;
    planes.clear_for(c);
    switch (planes.count) {
    case 1: sum_planes_avx2<1>(c, planes); break;
    case 2: sum_planes_avx2<2>(c, planes); break;
    case 3: sum_planes_avx2<3>(c, planes); break;
    case 4: sum_planes_avx2<4>(c, planes); break;
    case 5: sum_planes_avx2<5>(c, planes); break;
    case 6: sum_planes_avx2<6>(c, planes); break;
    case 7: sum_planes_avx2<7>(c, planes); break;
    case 8: sum_planes_avx2<8>(c, planes); break;
    default: count_popcnt(c); return;
    }
    count_planes<true>(c, planes);
}

// The paths, in the order the program prefers them, and each one's code.
const PreviewPath kPaths[] = {
    {"avx2", CpuFeature::kAvx2Fma, CpuFeature::kPopcnt},
    {"popcnt", CpuFeature::kPopcnt},
    {"portable", CpuFeature::kSse2},
};
constexpr int kPathCount = sizeof kPaths / sizeof kPaths[0];
void (*const kPathCode[kPathCount])(const CellRow &) = {count_avx2, count_popcnt, count_portable};

}  // namespace

PreviewPaths preview_paths() { return {kPaths, kPaths + kPathCount}; }

const PreviewPath &preview_path() {
    static const PreviewPath &chosen =
        *std::find_if(kPaths, kPaths + kPathCount - 1, [](const PreviewPath &p) { return p.runs(); });
    return chosen;
}

uint8_t preview_tone(uint32_t ink, uint32_t area) {
    if (area == 0) return 255;
    const double share = static_cast<double>(ink) / static_cast<double>(area);
    return static_cast<uint8_t>(std::lround(255.0 * (1.0 - std::cbrt(share))));
}

PreviewCounts::PreviewCounts(const PosterLayout &layout)
    : PreviewCounts(layout, preview_size(layout), preview_size(layout).height) {}

PreviewCounts::PreviewCounts(const PosterLayout &layout, PreviewSize size, int rows_held)
    : layout_(layout), size_(size), rows_held_(std::clamp(rows_held, 1, size.height)) {
    const long across = static_cast<long>(layout.n) * layout.tile_width;
    const long down = static_cast<long>(layout.n) * layout.tile_height;
    for (long x = 0; x <= size_.width; ++x) x_start_.push_back(cell_start(x, size_.width, across));
    for (long y = 0; y <= size_.height; ++y) y_start_.push_back(cell_start(y, size_.height, down));
    ink_.reset(static_cast<uint16_t *>(
        std::calloc(static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(rows_held_), sizeof(uint16_t))));
    if (!ink_) throw std::bad_alloc();

    // The tone tables: a cell's area is its rows times its columns, each of
    // which takes one of few values.
    const auto extent = [](const std::vector<long> &start, long &least, long &most) {
        least = most = start[1] - start[0];
        for (std::size_t k = 1; k + 1 < start.size(); ++k) {
            least = std::min(least, start[k + 1] - start[k]);
            most = std::max(most, start[k + 1] - start[k]);
        }
    };
    extent(x_start_, least_columns_, most_columns_);
    extent(y_start_, least_rows_, most_rows_);
    for (int x = 0; x < size_.width; ++x)
        column_kind_.push_back(static_cast<uint8_t>(x_start_[static_cast<std::size_t>(x) + 1] -
                                                    x_start_[static_cast<std::size_t>(x)] - least_columns_));
    for (long rows = least_rows_; rows <= most_rows_; ++rows)
        for (long columns = least_columns_; columns <= most_columns_; ++columns) {
            tones_.emplace_back();
            for (long ink = 0; ink <= rows * columns; ++ink)
                tones_.back().push_back(
                    preview_tone(static_cast<uint32_t>(ink), static_cast<uint32_t>(rows * columns)));
        }

    columns_counted_.assign(static_cast<std::size_t>(down), 0);
}

PreviewCounts::Block PreviewCounts::count(const TilePicture &picture, int column, int row) const {
    Block b;
    count(picture, column, row, 0, picture.height, b);
    return b;
}

void PreviewCounts::count(const TilePicture &picture, int column, int row, int first_row, int end_row, Block &b,
                          const PreviewPath &path) const {
    count_rows(picture.row(first_row), picture.row_bytes(), picture.width, column, row, first_row, end_row, b, path);
}

void PreviewCounts::count_rows(const uint8_t *rows, std::size_t row_bytes, int width, int column, int row,
                               int first_row, int end_row, Block &b, const PreviewPath &path) const {
    const long across = static_cast<long>(layout_.n) * layout_.tile_width;
    const long down = static_cast<long>(layout_.n) * layout_.tile_height;
    const long left = static_cast<long>(column) * layout_.tile_width;
    const long top = static_cast<long>(row) * layout_.tile_height;
    b.x = cell_of(left, size_.width, across);
    b.y = cell_of(top + first_row, size_.height, down);
    b.width = cell_of(left + width - 1, size_.width, across) - b.x + 1;
    b.height = end_row > first_row ? cell_of(top + end_row - 1, size_.height, down) - b.y + 1 : 0;
    b.ink.assign(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.height), 0);

    // The cell columns' edges within the tile's rows.
    thread_local std::vector<Edge> edges;
    edges.resize(static_cast<std::size_t>(b.width) + 1);
    for (int c = 0; c <= b.width; ++c) {
        const long edge = std::clamp(x_start_[static_cast<std::size_t>(b.x + c)], left, left + width) - left;
        edges[static_cast<std::size_t>(c)] = {static_cast<int32_t>(edge / 64),
                                              edge % 64 ? ~uint64_t{0} << (64 - edge % 64) : 0};
    }
    // Cell row after cell row, each with the band's rows that fall in it.
    for (int cell_row = 0; cell_row < b.height; ++cell_row) {
        const long from = std::max(y_start_[static_cast<std::size_t>(b.y + cell_row)] - top, long{first_row});
        const long to = std::min(y_start_[static_cast<std::size_t>(b.y + cell_row + 1)] - top, long{end_row});
        if (to <= from) continue;
        const CellRow c{rows + static_cast<std::size_t>(from - first_row) * row_bytes, row_bytes,
                        static_cast<int>(to - from), edges.data(), b.width,
                        b.ink.data() + static_cast<std::size_t>(cell_row) * b.width};
        kPathCode[&path - kPaths](c);
    }
}

void PreviewCounts::hold_rows(int first) {
    first_held_ = first;
    std::fill(ink_.get(), ink_.get() + static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(rows_held_),
              uint16_t{0});
}

void PreviewCounts::add(const Block &b) { add(b, b.x, b.x + b.width); }

void PreviewCounts::add(const Block &b, int x0, int x1) {
    const int from = std::max(x0, b.x), to = std::min(x1, b.x + b.width);
    for (int y = 0; y < b.height; ++y) {
        uint16_t *cells = ink_.get() + static_cast<std::size_t>(b.y + y - first_held_) * size_.width;
        const uint16_t *ink = b.ink.data() + static_cast<std::size_t>(y) * b.width;
        for (int x = from; x < to; ++x) cells[x] = static_cast<uint16_t>(cells[x] + ink[x - b.x]);
    }
}

void PreviewCounts::rows_counted(int, int row, int first_row, int end_row) {
    const long top = static_cast<long>(row) * layout_.tile_height;
    for (long y = top + first_row; y < top + end_row; ++y) ++columns_counted_[static_cast<std::size_t>(y)];
    const long down = static_cast<long>(columns_counted_.size());
    while (rows_final_ < down && columns_counted_[static_cast<std::size_t>(rows_final_)] == layout_.n) ++rows_final_;
    // A cell row is final once all of its pixel rows are.
    while (final_rows_ < size_.height && y_start_[static_cast<std::size_t>(final_rows_) + 1] <= rows_final_) ++final_rows_;
}

void PreviewCounts::grey_rows(int first, int end, uint8_t *out) const {
    grey_rows(first, end, 0, size_.width, out, static_cast<std::size_t>(size_.width));
}

void PreviewCounts::grey_rows(int first, int end, int x0, int x1, uint8_t *out, std::size_t stride) const {
    const std::size_t columns_span = static_cast<std::size_t>(most_columns_ - least_columns_ + 1);
    std::vector<const uint8_t *> row_tones(columns_span);
    for (int y = first; y < end; ++y) {
        const long rows = y_start_[static_cast<std::size_t>(y) + 1] - y_start_[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < columns_span; ++k)
            row_tones[k] = tones_[static_cast<std::size_t>(rows - least_rows_) * columns_span + k].data();
        const uint16_t *ink = ink_.get() + static_cast<std::size_t>(y - first_held_) * size_.width;
        uint8_t *grey = out + static_cast<std::size_t>(y - first) * stride;
        const auto tone = [&](int x) { grey[x - x0] = row_tones[column_kind_[static_cast<std::size_t>(x)]][ink[x]]; };
        int x = x0;
        // Cells without ink, most of a line drawing, are white whatever
        // their size (preview_tone): eight at a time, in SSE2, which every
        // x86-64 processor has.
        for (; x + 8 <= x1; x += 8) {
            const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(ink + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(eight, _mm_setzero_si128())) == 0xFFFF) {
                std::memset(grey + (x - x0), 255, 8);
                continue;
            }
            for (int k = x; k < x + 8; ++k) tone(k);
        }
        for (; x < x1; ++x) tone(x);
    }
}

std::vector<uint8_t> PreviewCounts::grey() const {
    std::vector<uint8_t> g(static_cast<std::size_t>(size_.width) * static_cast<std::size_t>(size_.height));
    grey_rows(0, size_.height, g.data());
    return g;
}
