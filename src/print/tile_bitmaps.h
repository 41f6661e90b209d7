// The tile bitmaps of a poster, imgnnn.bmp in a directory, as a TileSource.
//
// A tile bitmap is taken only when it is a regular file of exactly
// 62 + width / 8 * height bytes (3,813,950 for the poster's pages) whose
// header follows the pages' rule (geometry/mono_bmp.h: "BM", rows at offset
// 62, the 40-byte info header, 1 plane, 1 bit per pixel, no compression, 0
// or 2 colours, two palette entries of different brightness) and gives the
// tile's width and height (positive: rows stored from the bottom of the
// picture up).  Anything else is refused with a one-line message naming the
// file and the reason; the run then ends with kExitTileRefused
// (platform/exit_status.h).
//
// Each look at a file, `check` as `load`, opens it once through the
// platform's open (platform/file_open.h), which never blocks: the kind and
// the size are those of the open descriptor, so a file swapped under the
// name after an earlier check (a named pipe, a device) is refused, and a
// regular file swapped in is judged by its own header and size.
//
// Its rows are turned into the printed picture as a BMP reader shows them:
// the file's last row on top, and ink where the palette gives the darker of
// its two colours (the template maps clear pixels to black, so the outlines
// are ink).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "print/poster_layout.h"
#include "print/tile_source.h"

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

protected:
    // A seam for tests: called with the path just before each open, where a
    // test swaps the file for something else.  Called from worker threads.
    virtual void before_open(const std::string &) const {}

private:
    // Tile `number`'s file, open and checked, its header read into `header`
    // and the stream at its first row; null with the message otherwise.
    std::FILE *open_checked(int number, uint8_t *header, std::string &message) const;

    std::string directory_;
    int width_, height_;
};
