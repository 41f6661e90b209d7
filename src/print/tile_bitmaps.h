// The tile bitmaps of a poster, imgnnn.bmp in a directory, as a TileSource.
//
// A tile bitmap is taken only when it is a regular file of exactly
// 62 + width / 8 * height bytes (3,813,950 for the poster's pages) whose
// header reads "BM", the tile's width and height (positive: rows stored from
// the bottom of the picture up), 1 plane, 1 bit per pixel, no compression,
// and the rows at offset 62.  Anything else is refused with a one-line
// message naming the file and the reason; the run then ends with
// kExitTileRefused (platform/exit_status.h).
//
// Its rows are turned into the printed picture as a BMP reader shows them:
// the file's last row on top, and ink where the palette gives the darker of
// its two colours (the template maps clear pixels to black, so the outlines
// are ink).
#pragma once

#include <cstdint>
#include <string>

#include "print/poster_layout.h"
#include "print/tile_source.h"

// Whether the clear pixels of a 1-bit BMP with this 62-byte header are the
// ink: the palette shows them darker than the set ones, or as dark.
bool clear_pixels_are_ink(const uint8_t *header);

class TileBitmaps : public TileSource {
public:
    // The tiles of `layout`, in `directory` ("." for the current one).
    TileBitmaps(std::string directory, const PosterLayout &layout);

    // The path of tile `number`: the bare file name in the current directory.
    std::string path(int number) const;

    // True when tile `number`'s file is one this source takes; otherwise
    // false with the message.
    bool check(int number, std::string &message) const;

    bool load(int number, TilePicture &picture, std::string &message) const override;

private:
    std::string directory_;
    int width_, height_;
};
