// A tile in the printer's hands: its picture, loaded whole or made band by
// band where each band is coded (tile_source.h PictureRows), then its bands'
// Group 4 codes and preview counts, then the codes joined into the page's
// one stream.
//
// A page is coded and counted in horizontal bands, each a piece of work of
// its own (poster_printer.h), so that the last page does not keep one core
// busy while the others wait.  The bands' Group 4 joins into the page's one
// stream, byte for byte what coding it whole gives (g4_encode.h), and their
// counts add up to the tile's (preview.h).  Which bands are taken, and when,
// is the caller's to guard.
#pragma once

#include <memory>
#include <vector>

#include "print/g4_encode.h"
#include "print/preview.h"
#include "print/tile_source.h"

// A page is split into at most this many bands.
constexpr int kMostBands = 16;

struct PageInHand {
    enum class Stage { free, loading, bands };
    Stage stage = Stage::free;
    int number = -1;
    long order = 0;                           // when it was taken: older pages go first
    TilePicture picture;                      // loaded whole; or only its size, when `rows` make it
    std::unique_ptr<const PictureRows> rows;  // what makes each band's rows, or null
    int band_count = 0, bands_left = 0, bands_done = 0;
    std::vector<char> band_taken;
    std::vector<G4Band> bands;
    std::vector<PreviewCounts::Block> blocks;
    std::vector<uint8_t> g4;  // the page's joined Group 4
    bool clean_seams = false;  // its edge rows and columns coded and counted as paper (clean_seams.h)

    // Splits the picture, whose size is set, into `count` bands (at most
    // kMostBands, at most one a row), none taken.  May throw std::bad_alloc.
    void split(int count);

    // The first row of band `band` (band_count: the end of the last).
    int band_start(int band) const {
        return static_cast<int>(static_cast<long>(picture.height) * band / band_count);
    }
    // The rows a band's making reads: its own and the one above it, which
    // its codes refer to.
    int made_from(int band) const { return band > 0 ? band_start(band) - 1 : 0; }

    // A band nobody has taken whose rows can be had now, or -1.
    int band_to_take() const;

    // Codes band `band` into its codes and counts it into its block, with
    // `counts` for the tile at (column, row); its rows are made first, into
    // memory of the calling thread's, when `rows` make them, while they are
    // at hand in the cache, or copied there from the picture when its seams
    // are to be clean.  This is where every file of the printed poster gets
    // a page's pixels: the seams are cleaned here and nowhere else.  False
    // when memory ran out.
    bool code(int band, const PreviewCounts &counts, int column, int row);
};
