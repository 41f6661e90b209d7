// The contour filter: one packed row of a tile's parity picture becomes a
// row of outlines.
//
// A packed row is `length` bytes, eight pixels to a byte, the most
// significant bit the leftmost pixel, byte 0 the row's first eight pixels;
// bit 1 is a set pixel, bit 0 a clear one.
//
// Output pixel rule: a set pixel stays set; a clear pixel becomes set when
// its left, right, upper and lower neighbours are all clear, and stays clear
// when at least one of them is set.  Diagonals never count.  The missing
// neighbour beyond either end of the row counts as set, so a clear pixel in
// the first or last column always stays clear.  Each clear region thus
// shrinks to its one-pixel outline.
#pragma once

#include <cstdint>

#include "platform/cpu_features.h"

// The ring of three rows.  The caller owns the rows and rotates `active`;
// whenever it calls the filter:
//   c[active]           the current row, the one filtered
//   c[(active + 1) % 3] the row after it in the job data file (below)
//   c[(active + 2) % 3] the row before it (above)
// The rule treats the rows above and below alike.
struct tree_lines {
    uint8_t *c[3];    // slots 0, 1 and 2, each `length` bytes
    uint16_t length;  // bytes per row: the tile's width / 8
    uint16_t active;  // 0 to 2: the slot of the current row
};

// Writes the filtered current row, exactly `ls->length` bytes, to `ll`.
// Changes nothing in the ring or the record and allocates nothing.  `ll` must
// be a buffer of its own, none of the ring rows.  A row of length 0 writes
// nothing.
void extrude(const tree_lines *ls, uint8_t *ll);

// A way of filtering, built for an instruction set; every path writes the
// same row, and `extrude` takes the first that the processor runs.
struct ExtrudePath {
    const char *name;
    CpuFeature needs;  // what the processor must have for it
    void (*filter)(const tree_lines *ls, uint8_t *ll);
    bool runs() const { return cpu_has(needs); }
};

// Every path, the program's choice first; the last runs on every processor.
struct ExtrudePaths {
    const ExtrudePath *first, *last;
    const ExtrudePath *begin() const { return first; }
    const ExtrudePath *end() const { return last; }
};
ExtrudePaths extrude_paths();
