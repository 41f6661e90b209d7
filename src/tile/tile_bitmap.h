// The tile bitmap writer: a finished tile's job data file becomes its page,
// a monochrome BMP file.
//
// Reads `image.name` (the job data file, "IMAGE.nnn", reopened into
// `image.FDAT`), the first 62 bytes of the template "refhead.bmp", and writes
// "img" + the last three characters of `image.name` + ".bmp" (img007.bmp for
// IMAGE.007), replacing a bitmap of that name, all in the current directory.
//
// The bitmap: the template's 62 bytes, unchanged but for
//   18  LX bits 0-7     19  LX bits 8-15
//   22  LY bits 0-7     23  LY bits 8-15
// (file and pixel data sizes keep the template's values), then every row of
// the data file, LX / 8 bytes each, in the order read, so the tile's top
// edge is the page's bottom row.  Rows with a row on both sides go through
// `extrude` with those rows as neighbours; the first and the last row are
// written unfiltered with their first and last three bytes cleared (the end
// 24 pixels clear).  A short last row is a whole row whose missing tail is
// clear; an empty data file gives one clear row.
//
// When the number of rows is not LY, "Probleme nb de lignes" is printed as a
// console line and the writer waits until a key is pending (at once without a
// keyboard).  On return both files are closed and `image.FDAT` is null.
//
// Failures end the run (fatal.h): the data file cannot be opened again (2,
// "Ouverture du fichier de données 'IMAGE.***' impossible"); the template
// cannot be opened, read, or holds fewer than 62 bytes (255); the bitmap
// cannot be created (254); a row buffer cannot be allocated (1, the bitmap
// then holds at most its header); a write, flush or close of the bitmap
// fails (3).  Each but the allocation prints one line naming the file.
//
// Memory: the ring of three rows and one output row, plus the two streams'
// buffers, whatever the tile's height.
#pragma once

#include <cstdint>

#include "inclus/gestfich.h"

// The exit statuses of the bitmap writer's own failures.
enum TileBitmapExit : int {
    kExitBitmap = 254,    // the tile bitmap cannot be created
    kExitTemplate = 255,  // the BMP template cannot be opened or read
};

void write_tile_bitmap(Image &image, int32_t LX, int32_t LY);
