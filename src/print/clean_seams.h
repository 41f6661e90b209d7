// Clean seams (--clean-seams): a tile's first and last rows and columns are
// samples that its contour filter cannot judge, having no neighbour on one
// side, so they hold the raw parity, about half ink, where the drawing's own
// lines carry a few per cent.  Printed as they are, they draw a faint dashed
// grid over the poster at the tiles' edges.  On request the printed poster
// shows them as paper instead; the tile bitmaps keep them as computed.
#pragma once

#include <cstddef>
#include <cstdint>

// Clears the edge pixels among rows first_row to end_row - 1 of a tile
// `width` x `height` pixels: columns 0 and width - 1 of each, and the whole
// row when it is row 0 or row height - 1.  `rows` holds those rows, one
// after another `row_bytes` apart, as TilePicture lays them out
// (print/tile_source.h).
void clear_tile_edges(uint8_t *rows, std::size_t row_bytes, int width, int height, int first_row, int end_row);
