#include "print/g4_decode.h"

#include <algorithm>
#include <cstring>

#include "print/g4_codes.h"

namespace {

// The codes looked up by their first kPeek bits: what each stands for and
// how many bits it takes (0: no code begins so).
constexpr int kPeek = 13;  // the longest run code

struct RunEntry {
    int16_t run;  // pixels: up to 63 a terminating code, from 64 a make-up code
    uint8_t length;
};

enum Mode : int8_t { kPass = 8, kHorizontal = 9 };  // 0 to 6: vertical, a1 - b1 + 3
struct ModeEntry {
    int8_t mode;
    uint8_t length;
};

struct Tables {
    RunEntry runs[2][1 << kPeek];
    ModeEntry modes[1 << 7];
};

template <typename Entry>
void enter(Entry *table, int peek, G4Code code, Entry entry) {
    const int shift = peek - code.length;
    for (int low = 0; low < 1 << shift; ++low) table[(code.bits << shift) | low] = entry;
}

Tables make_tables() {
    Tables t{};
    for (int colour = 0; colour < 2; ++colour) {
        for (int r = 0; r < 64; ++r)
            enter(t.runs[colour], kPeek, kG4Terminating[colour][r],
                  RunEntry{static_cast<int16_t>(r), kG4Terminating[colour][r].length});
        for (int k = 1; k < 28; ++k)
            enter(t.runs[colour], kPeek, kG4MakeUp[colour][k],
                  RunEntry{static_cast<int16_t>(64 * k), kG4MakeUp[colour][k].length});
        for (int k = 28; k <= 40; ++k)
            enter(t.runs[colour], kPeek, kG4LongMakeUp[k - 28],
                  RunEntry{static_cast<int16_t>(64 * k), kG4LongMakeUp[k - 28].length});
    }
    enter(t.modes, 7, kG4Pass, ModeEntry{kPass, kG4Pass.length});
    enter(t.modes, 7, kG4Horizontal, ModeEntry{kHorizontal, kG4Horizontal.length});
    for (int d = 0; d < 7; ++d) enter(t.modes, 7, kG4Vertical[d], ModeEntry{static_cast<int8_t>(d), kG4Vertical[d].length});
    return t;
}

const Tables &tables() {
    static const Tables t = make_tables();
    return t;
}

// The `count` (at most 32) bits from bit `at` of `data`, past its end
// zeros.
uint32_t peek(const uint8_t *data, uint64_t bit_count, uint64_t at, int count) {
    const uint64_t byte = at / 8;
    const uint64_t bytes = (bit_count + 7) / 8;
    uint64_t word = 0;
    if (byte + 8 <= bytes) {
        std::memcpy(&word, data + byte, 8);
        word = __builtin_bswap64(word);
    } else {
        for (uint64_t k = 0; k < 8; ++k) word = word << 8 | (byte + k < bytes ? data[byte + k] : 0);
    }
    return static_cast<uint32_t>((word << (at % 8)) >> (64 - count));
}

}  // namespace

G4Decoder::G4Decoder(const uint8_t *data, std::size_t size, int width)
    : data_(data), bit_count_(static_cast<uint64_t>(size) * 8), width_(width) {}

bool G4Decoder::next_row(uint8_t *row) {
    if (broken_) return false;
    const Tables &t = tables();
    const int width = width_;
    if (above_.empty()) above_.assign(2, width);  // the row above the first is paper
    current_.clear();
    current_.reserve(static_cast<std::size_t>(width) + 2);

    const auto fail = [this] {
        broken_ = true;
        return false;
    };
    // A run of `colour` from the codes: make-up codes, then a terminating one.
    const auto run = [&](int colour, int &length) {
        length = 0;
        for (;;) {
            if (at_ >= bit_count_) return false;
            const RunEntry e = t.runs[colour][peek(data_, bit_count_, at_, kPeek)];
            if (e.length == 0) return false;
            at_ += e.length;
            length += e.run;
            if (length > width) return false;
            if (e.run < 64) return true;
        }
    };

    int a0 = -1, colour = 0;  // before the row's first pixel, on paper
    std::size_t b = 0;        // the first changing element above that may be b1
    while (a0 < width) {
        // b1: the first change above, right of a0, to the colour opposite
        // a0's (an even one to ink, an odd one to paper); b2 the next.
        // a0 moves back no further than a vertical mode takes it.
        while (b > 0 && above_[b - 1] > a0) --b;
        while (b < above_.size() - 2 && (above_[b] <= a0 || static_cast<int>(b % 2) != colour)) ++b;
        const int b1 = above_[b], b2 = above_[std::min(b + 1, above_.size() - 1)];
        if (at_ >= bit_count_) return fail();
        const ModeEntry m = t.modes[peek(data_, bit_count_, at_, 7)];
        if (m.length == 0) return fail();
        at_ += m.length;
        if (m.mode == kPass) {
            a0 = b2;
        } else if (m.mode == kHorizontal) {
            int first, second;
            if (!run(colour, first) || !run(1 - colour, second)) return fail();
            const int a1 = std::max(a0, 0) + first, a2 = a1 + second;
            if (a2 > width || (a2 <= a0)) return fail();
            current_.push_back(a1);
            current_.push_back(a2);
            a0 = a2;
        } else {
            const int a1 = b1 + m.mode - 3;
            if (a1 > width || a1 < std::max(a0, 0) || (a0 >= 0 && a1 == a0)) return fail();
            current_.push_back(a1);
            a0 = a1;
            colour = 1 - colour;
        }
    }
    if (a0 > width) return fail();
    // Changes at the row's end change nothing.
    while (!current_.empty() && current_.back() >= width) current_.pop_back();

    std::memset(row, 0, (static_cast<std::size_t>(width) + 7) / 8);
    for (std::size_t k = 0; k < current_.size(); k += 2) {
        const int from = current_[k], to = k + 1 < current_.size() ? current_[k + 1] : width;
        for (int x = from; x < to;) {
            // Whole bytes where the run covers them, else single bits.
            if (x % 8 == 0 && x + 8 <= to) {
                const int bytes = (to - x) / 8;
                std::memset(row + x / 8, 0xFF, static_cast<std::size_t>(bytes));
                x += 8 * bytes;
            } else {
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80u >> (x % 8)));
                ++x;
            }
        }
    }
    current_.push_back(width);
    current_.push_back(width);
    above_.swap(current_);
    return true;
}
