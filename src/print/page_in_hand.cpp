/*
 * Cuts a page into bands and turns each into Group 4 bits and preview counts. split must come
 * first, since it sizes the per-band slots that code fills by band index. band_to_take then offers
 * a band but marks nothing, so the caller has to record the taking.
 */
#include "print/page_in_hand.h"

#include <algorithm>
#include <new>

#include "print/clean_seams.h"

void PageInHand::split(int count) {
    // A page of 5 rows asked for 8 bands gets 5; the outer max keeps one band even for a count of
    // zero, so band_start never divides by zero.
    band_count = std::max(1, std::min({kMostBands, count, picture.height}));
    bands.resize(static_cast<std::size_t>(band_count));
    blocks.resize(static_cast<std::size_t>(band_count));
    band_taken.assign(static_cast<std::size_t>(band_count), 0);
    bands_left = band_count;
    bands_done = 0;
}

int PageInHand::band_to_take() const {
    for (int band = 0; band < band_count; ++band)
        if (!band_taken[static_cast<std::size_t>(band)] &&
            (!rows || rows->ready(made_from(band), band_start(band + 1))))
            return band;
    return -1;
}

bool PageInHand::code(int band, const PreviewCounts &counts, int column, int row) {
    const int first = band_start(band), end = band_start(band + 1);
    try {
        const TilePicture *from_picture = &picture;
        int from = first;  // the band's first row in `*from_picture`
        // Kept per thread, so its memory is reused from band to band.
        thread_local TilePicture made;
        if (rows || clean_seams) {
            // The band's rows and the one above, which its codes refer to;
            // the loaded picture stays as it is, for the other bands.
            const int start = made_from(band);
            made.width = picture.width;
            made.height = end - start;
            made.bits.resize(made.row_bytes() * static_cast<std::size_t>(made.height));
            if (rows)
                rows->make(made.bits.data(), start, end);
            else
                std::copy(picture.row(start), picture.row(end), made.bits.data());
            if (clean_seams)
                clear_tile_edges(made.bits.data(), made.row_bytes(), picture.width, picture.height, start, end);
            from_picture = &made;
            // The band's first row inside `made`: 1 when the row above was included, 0 for band 0.
            from = first - start;
        }
        if (!encode_g4_band(*from_picture, from, from + end - first, bands[static_cast<std::size_t>(band)]))
            return false;
        counts.count_rows(from_picture->row(from), from_picture->row_bytes(), from_picture->width, column, row, first,
                          end, blocks[static_cast<std::size_t>(band)]);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
