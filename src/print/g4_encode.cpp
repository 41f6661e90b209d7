#include "print/g4_encode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

// SSE2, which every x86-64 processor has; the program is built for no other
// kind, its arithmetic being the x87's.
#include <emmintrin.h>

#include "platform/allocation_seam.h"
#include "print/g4_codes.h"

namespace {

// Bits written most significant first.  Codes gather at the top of a
// 64-bit accumulator; `flush` stores all eight of its bytes at `at` and
// moves on by the whole bytes among them, so that the partial byte is
// stored again with the next codes.  Writing never checks for room: the
// BitSink makes it beforehand.  A coder holds its cursor in a variable of
// its own, where the compiler keeps it in registers.
struct BitCursor {
    uint8_t *at;
    uint64_t acc = 0;  // the waiting bits at its top, zeros below
    int waiting = 0;

    // The low `length` bits of `bits`, whose higher bits are clear; at most
    // 56 bits between flushes.
    void put(uint64_t bits, int length) {
        acc |= bits << (64 - waiting - length);
        waiting += length;
    }
    void put(G4Code code) { put(code.bits, code.length); }

    void flush() {
        const uint64_t big_endian = __builtin_bswap64(acc);
        std::memcpy(at, &big_endian, 8);
        at += waiting >> 3;
        acc <<= waiting & ~7;
        waiting &= 7;
    }
};

// The byte vector behind a cursor, its size being its room.
class BitSink {
public:
    explicit BitSink(std::vector<uint8_t> &bytes) : bytes_(bytes) {
        bytes_.resize(bytes_.capacity());
        cursor.at = bytes_.data();
    }

    // Room for `more` bytes past the cursor, and for its last store.  May
    // throw std::bad_alloc.
    void room(std::size_t more) {
        const std::size_t at = written();
        if (bytes_.size() - at >= more + 8) return;
        if (allocation_refused(kG4BytesWhat)) throw std::bad_alloc();
        bytes_.resize(std::max(at + more + 8, 2 * bytes_.size()));
        cursor.at = bytes_.data() + at;
    }

    // The bits written so far; ends the vector after them.  May throw
    // std::bad_alloc.
    uint64_t finish() {
        room(0);
        cursor.flush();
        const std::size_t bytes = written();
        bytes_.resize(bytes + (cursor.waiting ? 1 : 0));
        return static_cast<uint64_t>(bytes) * 8 + static_cast<uint64_t>(cursor.waiting);
    }

    BitCursor cursor;

private:
    std::size_t written() const { return static_cast<std::size_t>(cursor.at - bytes_.data()); }

    std::vector<uint8_t> &bytes_;
};

// A run of `length` pixels of `colour` (0 paper, white; 1 ink, black); at
// most 2 * 25 bits of codes waiting before it.
void put_run(BitCursor &out, int colour, int length) {
    while (length >= kG4LongestMakeUp) {
        out.put(kG4LongMakeUp[12]);
        out.flush();
        length -= kG4LongestMakeUp;
    }
    const uint32_t code = kG4Runs.code[colour][length];
    out.put(code >> 5, static_cast<int>(code & 31));
    out.flush();
}

// The most bytes a row's codes take, with `changes` changes in the row and
// the row above together: each mode passes at least one change (or the
// end of the row) and takes at most 3 + 2 * 25 bits, and the runs of 2560
// pixels that a row's horizontal modes add take 12 bits each.
std::size_t row_room(int changes, int width) {
    return (static_cast<std::size_t>(changes + 2) * 53 + static_cast<std::size_t>(width / 2560 + 1) * 12) / 8 + 8;
}

// Where the set bits of each byte value lie (0 for the most significant),
// and how many there are.
struct BytePositions {
    uint8_t at[256][8];
    uint8_t count[256];
};

constexpr BytePositions byte_positions() {
    BytePositions t{};
    for (int v = 0; v < 256; ++v) {
        int k = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (v & (0x80 >> bit)) t.at[v][k++] = static_cast<uint8_t>(bit);
        t.count[v] = static_cast<uint8_t>(k);
    }
    return t;
}
constexpr BytePositions kBytePositions = byte_positions();

// The positions of the set bits of `bits` (pixel `base` in the top bit), in
// order from `at` on; returns the end.  A byte at a time from a table, so
// that the cost is the same however many there are (a page's dense parts
// hold 20 to 40 changes in 64 pixels): each byte stores eight positions,
// of which its count are kept.  Writes up to 8 past the end.
int32_t *put_positions(uint64_t bits, int32_t base, int32_t *at) {
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < 8; ++k) {
        const unsigned v = static_cast<unsigned>(bits >> (56 - 8 * k)) & 255;
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(kBytePositions.at[v]));
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        const __m128i from = _mm_set1_epi32(base + 8 * k);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at), _mm_add_epi32(_mm_unpacklo_epi16(words, zero), from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(at + 4), _mm_add_epi32(_mm_unpackhi_epi16(words, zero), from));
        at += kBytePositions.count[v];
    }
    return at;
}

// The changing elements of a row: the pixels whose colour differs from the
// one on their left (left of the row lies paper), in order, then `width`
// three times, where the coder finds the end of the row whichever way it
// looks.  The k-th change (from 0) turns the row to ink when k is even.
// `out` has room for width + 11.  Returns how many changes there are.
int changes_of(const uint8_t *row, int width, int32_t *out) {
    const std::size_t bytes = static_cast<std::size_t>(width) / 8;
    int32_t *at = out;
    uint64_t carry = 0;  // the pixel left of the word
    std::size_t first = 0;
    // 64 pixels at a time, pixel `first` * 8 in the top bit; most words of
    // a line drawing have none.
    for (; first + 8 <= bytes; first += 8) {
        uint64_t word;
        std::memcpy(&word, row + first, 8);
        word = __builtin_bswap64(word);
        const uint64_t change = word ^ ((word >> 1) | (carry << 63));
        carry = word & 1;
        if (change) at = put_positions(change, static_cast<int32_t>(first * 8), at);
    }
    if (first < bytes) {
        // The last bytes, then paper: a change at `width` (ink up to the
        // end) reads as the end of the row, as the entries after it do.
        uint64_t word = 0;
        for (std::size_t k = 0; first + k < bytes; ++k) word |= static_cast<uint64_t>(row[first + k]) << (56 - 8 * k);
        at = put_positions(word ^ ((word >> 1) | (carry << 63)), static_cast<int32_t>(first * 8), at);
    }
    const int count = static_cast<int>(at - out);
    at[0] = at[1] = at[2] = width;
    return count;
}

// One row in two-dimensional coding: its changes `a` against the changes
// `b` of the row above.  a0 starts on an imaginary paper pixel left of the
// row (-1); a1 is the first change of the row right of a0, b1 the first
// change of the row above right of a0 whose colour is not a0's, b2 the next.
void code_row(BitCursor &out, const int32_t *a, const int32_t *b, int width) {
    int a0 = -1;
    unsigned colour = 0;
    const int32_t *a1 = a, *above = b;  // above: the first change of b right of a0
    for (;;) {
        // Mostly one step: one without a branch, then the rare others.
        above += *above <= a0;
        while (*above <= a0) ++above;
        // Change k of b turns to ink when k is even: b1 is the first of
        // the colour opposite to a0's.
        const int32_t *b1 = above + ((static_cast<unsigned>(above - b) & 1) ^ colour);
        const int d = *a1 - *b1;
        if (b1[1] < *a1) {
            out.put(kG4Pass);
            out.flush();
            a0 = b1[1];
        } else if (d >= -3 && d <= 3) {
            out.put(kG4Vertical[d + 3]);
            out.flush();
            a0 = *a1++;
            colour ^= 1;
        } else {
            const int first = *a1 - (a0 < 0 ? 0 : a0), second = a1[1] - a1[0];
            if (first < kG4LongestMakeUp && second < kG4LongestMakeUp) {
                // The mode and both runs as one code.
                const uint32_t c1 = kG4Runs.code[colour][first], c2 = kG4Runs.code[colour ^ 1][second];
                const int l1 = static_cast<int>(c1 & 31), l2 = static_cast<int>(c2 & 31);
                out.put((uint64_t{kG4Horizontal.bits} << (l1 + l2)) | (uint64_t{c1 >> 5} << l2) | (c2 >> 5),
                        kG4Horizontal.length + l1 + l2);
                out.flush();
            } else {
                // Rare, and through calls: on a cursor of its own, so that
                // `out` stays in registers.
                BitCursor slow = out;
                slow.put(kG4Horizontal);
                put_run(slow, static_cast<int>(colour), first);
                put_run(slow, static_cast<int>(colour ^ 1), second);
                out = slow;
            }
            a0 = a1[1];
            a1 += 2;
        }
        if (a0 >= width) return;
    }
}

// Rows first_row .. end_row - 1, each against the one above it (row 0
// against paper).  Each thread keeps the changes of two rows from call to
// call.
void code_rows(const TilePicture &picture, int first_row, int end_row, BitSink &sink) {
    thread_local std::vector<int32_t> changes;
    const std::size_t room = static_cast<std::size_t>(picture.width) + 11;
    if (changes.size() < 2 * room) changes.resize(2 * room);
    int32_t *above = changes.data(), *row = changes.data() + room;
    int above_count = first_row > 0 ? changes_of(picture.row(first_row - 1), picture.width, above) : 0;
    if (first_row == 0) above[0] = above[1] = above[2] = picture.width;
    for (int y = first_row; y < end_row; ++y) {
        const int count = changes_of(picture.row(y), picture.width, row);
        sink.room(row_room(count + above_count, picture.width));
        BitCursor cursor = sink.cursor;
        code_row(cursor, row, above, picture.width);
        sink.cursor = cursor;
        std::swap(above, row);
        above_count = count;
    }
}

void put_end_of_block(BitSink &sink) {
    sink.room(3);
    sink.cursor.put(kG4Eol);
    sink.cursor.put(kG4Eol);
    sink.cursor.flush();
}

}  // namespace

bool encode_g4(const TilePicture &picture, std::vector<uint8_t> &out) {
    try {
        BitSink sink(out);
        code_rows(picture, 0, picture.height, sink);
        put_end_of_block(sink);
        sink.finish();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool encode_g4_band(const TilePicture &picture, int first_row, int end_row, G4Band &band) {
    try {
        BitSink sink(band.bits);
        code_rows(picture, first_row, end_row, sink);
        band.bit_count = sink.finish();
        return true;
    } catch (const std::bad_alloc &) {
        band.bits.clear();
        band.bit_count = 0;
        return false;
    }
}

bool join_g4_bands(const G4Band *bands, int count, std::vector<uint8_t> &out) {
    try {
        uint64_t total = 0;
        for (int k = 0; k < count; ++k) total += bands[k].bit_count;
        BitSink sink(out);
        sink.room(static_cast<std::size_t>(total / 8) + 4);
        BitCursor cursor = sink.cursor;
        for (int k = 0; k < count; ++k) {
            // 56 bits at a time from 8-byte loads, then a byte at a time.
            const uint8_t *bits = bands[k].bits.data();
            uint64_t left = bands[k].bit_count;
            for (; left >= 64; left -= 56, bits += 7) {
                uint64_t word;
                std::memcpy(&word, bits, 8);
                cursor.put(__builtin_bswap64(word) >> 8, 56);
                cursor.flush();
            }
            for (; left > 0; ++bits) {
                const int n = left < 8 ? static_cast<int>(left) : 8;
                cursor.put(*bits >> (8 - n), n);
                cursor.flush();
                left -= static_cast<uint64_t>(n);
            }
        }
        sink.cursor = cursor;
        put_end_of_block(sink);
        sink.finish();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
