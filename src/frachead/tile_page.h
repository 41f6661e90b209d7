// The page of a finished tile, and the template its header comes from.
//
// The template is read and checked once per run, before the first tile
// (`load_template`): its first 62 bytes, which must be a header the pages
// can use (tile/bmp_header.h `template_fault`).  Each page is then the job
// data file of `image` (closed by `finish`) through the tile bitmap writer
// into the tile's file (geometry/tile_files.h) in the working directory.
// The bitmap appears under its name only once it is whole
// (platform/output_file.h), replacing an earlier one.
//
// When the page holds another number of rows than the tile's height (a tile
// stopped early), its header states the rows it holds, "Probleme nb de
// lignes" is printed as a console line and the run waits until a key is
// pending (at once without a keyboard).
//
// Failures end the run, each naming the file and the reason: the template
// cannot be opened or read, is no regular file, holds fewer than 62 bytes or
// is refused by the check (255); the data file cannot be opened again (2,
// "Ouverture du fichier de données 'IMAGE.***' impossible" and a line naming
// it); the bitmap cannot be created (254); the row buffers cannot be had (1,
// through `fail_no_memory`); a write, flush or close of the bitmap fails (3).
//
// The printed poster may take a page's picture from the tile's lines still
// in memory instead of reading the page back (`PagePicture`): row for row
// what the page holds when the job's data file holds exactly those lines.
#pragma once

#include <memory>

#include "inclus/gestfich.h"
#include "print/tile_source.h"
#include "tile/bmp_header.h"
#include "tile/line_work.h"
#include "tile/plan.h"

// The template in the working directory, when no other is named.
constexpr const char kTemplateName[] = "refhead.bmp";

// The checked header of the template `path`; ends the run (255) otherwise.
BmpHeader load_template(const char *path);

// Writes the page; returns the rows it holds.
uint32_t write_tile_page(const Image &image, const TileWindow &tile, const BmpHeader &page_header);

// A tile's printed picture made from `lines`, the whole tile's lines as its
// walk left them (tile/tile_walk.h `whole_tile_lines`), through the tile
// bitmap writer's rule for each row (tile/tile_bitmap.h `page_row`), and
// read as the printed poster reads a page (print/tile_bitmaps.h): the
// page's last row on top, ink where the palette of `page_header` is darker.
// The lines may still be in the making: a band of rows is ready once the
// lines it comes from are.
class PagePicture : public PictureRows {
public:
    PagePicture(std::shared_ptr<const LineBatch> lines, const BmpHeader &page_header);
    int width() const override { return lines_->width; }
    int height() const override { return lines_->lines; }
    bool ready(int first, int end) const override;
    void make(uint8_t *out, int first, int end) const override;

private:
    std::shared_ptr<const LineBatch> lines_;
    bool clear_is_ink_;
};
