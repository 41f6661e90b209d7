// The page of a finished tile: the job data file of `image` (closed by
// `finish`) through the tile bitmap writer into "img<nnn>.bmp", nnn the
// tile's number in three digits, with the header of the template at
// `template_path` (template_choice.h), all in the working directory.  The bitmap appears under its
// name only once it is whole (platform/output_file.h), replacing an earlier
// one.
//
// When the page holds another number of rows than the tile's height (a tile
// stopped early), "Probleme nb de lignes" is printed as a console line and
// the run waits until a key is pending (at once without a keyboard).
//
// Failures end the run, each with one line naming the file: the data file
// cannot be opened again (2, "Ouverture du fichier de données 'IMAGE.***'
// impossible"); the template cannot be opened, read, or holds fewer than 62
// bytes (255); the bitmap cannot be created (254); a row buffer cannot be
// had (1); a write, flush or close of the bitmap fails (3).
#pragma once

#include "inclus/gestfich.h"
#include "tile/plan.h"

void write_tile_page(const Image &image, const TileWindow &tile, const char *template_path);
