// A picture compressed as CCITT Group 4 (T.6), as a PDF image with the
// CCITTFaxDecode filter takes it: /K -1, /Columns width, /Rows height,
// /BlackIs1 false (the default).  Ink is coded black, paper white, so the
// stream is an ordinary fax page of black lines on white.
//
// The stream is the rows' codes, the end-of-facsimile-block (two EOL codes,
// 000000000001 twice), then zero bits up to a whole byte; each row is coded
// against the one above it, the first against a row of paper.  Where a row
// may be coded more than one way (a run of 2560 pixels or more), it takes
// the longest make-up codes first, as the established fax encoders do, so
// that a page's bytes are those they write.
//
// A page may be coded in horizontal bands, each on its own thread: a band
// is coded against the last row of the band above it, so its bits are
// exactly that part of the whole page's stream, and joining the bands'
// bits in order gives the whole page's bytes, for any split into bands.
#pragma once

#include <cstdint>
#include <vector>

#include "print/tile_source.h"

// The growth of the coded bytes, as tests refuse it (allocation_seam.h).
constexpr const char kG4BytesWhat[] = "le Group 4 d'une page";

// Leaves the Group 4 bytes of `picture` in `out`, whose memory is reused
// from call to call; false only when memory ran out.  The picture has at
// least one row.
bool encode_g4(const TilePicture &picture, std::vector<uint8_t> &out);

// The codes of some consecutive rows of a page: `bit_count` bits, the first
// in the most significant bit of bits[0]; bits holds (bit_count + 7) / 8
// bytes, and the bits of its last byte past bit_count are clear.  A band
// reused from call to call allocates nothing once it has grown.
struct G4Band {
    std::vector<uint8_t> bits;
    uint64_t bit_count = 0;
};

// Codes rows first_row up to but not including end_row of `picture` into
// `band` (0 <= first_row <= end_row <= height; an empty band has no bits).
// Only reads the picture: any number of bands of one picture may be coded
// at once on different threads, each into its own G4Band.  Each thread that
// codes keeps the changes of two rows (8 bytes a pixel of width) for its
// next call.  False only when memory ran out.
bool encode_g4_band(const TilePicture &picture, int first_row, int end_row, G4Band &band);

// The Group 4 bytes of the page whose rows `bands` cover, from row 0 to
// the last, in order, edge to edge (each band starting where the one
// before ended): byte for byte what encode_g4 leaves for the page.  `out`'s
// memory is reused from call to call; false only when memory ran out.
bool join_g4_bands(const G4Band *bands, int count, std::vector<uint8_t> &out);
