// The RGB store with run-length packing, and the flush shared with the
// inline 1-bit store.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "inclus/gestfich.h"

namespace {

bool same(const Couleur &a, const Couleur &b) { return a.r == b.r && a.v == b.v && a.b == b.b; }

void put_literal(Image &image, const Couleur &c) {
    image.pos[0] = c.r;
    image.pos[1] = c.v;
    image.pos[2] = c.b;
    image.pos += 3;
}

}  // namespace

void gestfich_flush(Image &image) {
    const std::size_t waiting = static_cast<std::size_t>(image.pos - image.dta);
    image.size += static_cast<uint32_t>(waiting);
    if (std::fwrite(image.dta, 1, waiting, image.FDAT) != waiting)
        gestfich_detail::fail_job_write(image, image.name, errno ? errno : EIO);
    // Starting afresh: the reset colour matches no stored pixel, so the next
    // pixel is a literal one.
    image.packing = 0;
    image.compteur = 0;
    image.current_color = {0, 0, 0};
    image.pos = image.dta;
}

void memo_bmp_nb_bits(Image &image, const uint8_t *bits, int32_t count) {
    const auto bit = [bits](int32_t k) { return static_cast<uint8_t>((bits[k >> 3] >> (7 - (k & 7))) & 1); };
    int32_t k = 0;
    // Up to a fresh byte at pos, one pixel at a time.
    for (; k < count && image.compteur != 0; ++k) memo_bmp_nb(image, Couleur{bit(k), 0, 0});
    // Then each eight pixels complete one byte, which needs no shifting in:
    // the eighth bit shifts out whatever the byte held before.  Aligned
    // pixels are whole bytes already and go over up to the flush threshold
    // at a time.
    const int shift = k & 7;
    while (count - k >= 8) {
        const int32_t room = static_cast<int32_t>(kJobFlushThreshold - (image.pos - image.dta));
        const int32_t bytes = std::min((count - k) >> 3, room);
        const uint8_t *from = bits + (k >> 3);
        if (shift == 0) {
            std::memcpy(image.pos, from, static_cast<std::size_t>(bytes));
        } else {
            for (int32_t b = 0; b < bytes; ++b)
                image.pos[b] = static_cast<uint8_t>(from[b] << shift | from[b + 1] >> (8 - shift));
        }
        image.pos += bytes;
        *image.pos = 0;
        k += bytes * 8;
        if (image.pos - image.dta >= kJobFlushThreshold) gestfich_flush(image);
    }
    for (; k < count; ++k) memo_bmp_nb(image, Couleur{bit(k), 0, 0});
}

void memo(Image &image, Couleur &c) {
    image.rgb = true;
    // 0,0,0 opens a run record in the data file, so no pixel may have it.
    if (c.r == 0 && c.v == 0 && c.b == 0) c.b = 1;
    if (image.packing == 1) {
        if (same(c, image.current_color) && image.compteur < 65535) {
            ++image.compteur;
            // The record's count, low byte at pos, high byte after it.
            if (++image.pos[0] == 0) ++image.pos[1];
        } else {
            image.packing = 0;
            image.pos += 3;
            put_literal(image, c);
            image.current_color = c;
            image.compteur = 1;
        }
    } else if (!same(c, image.current_color)) {
        put_literal(image, c);
        image.current_color = c;
        image.compteur = 1;
    } else if (image.compteur != 3) {
        ++image.compteur;
        put_literal(image, c);
    } else {
        // The fourth equal pixel: its three literal predecessors become a
        // run record of 4.
        image.compteur = 4;
        image.packing = 1;
        image.pos -= 9;
        const uint8_t record[9] = {0, 0, 0, c.r, c.v, c.b, 4, 0, 0};
        for (int k = 0; k < 9; ++k) image.pos[k] = record[k];
        image.pos += 6;
    }
    if (image.pos - image.dta >= kJobFlushThreshold) gestfich_flush(image);
}
