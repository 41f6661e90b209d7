// The preview of the whole poster: every tile reduced into its place on one
// grey picture, tiles edge to edge on the poster's pixel grid, as the
// printed pictures meet when the sheets are joined.
//
// Every pixel of the poster falls in exactly one preview cell (the cells'
// edges are the poster's pixel edges nearest to an even division), and a
// cell counts the ink pixels it receives.  The outlines are one pixel wide:
// a plain average would fade a line across a cell of 33 x 33 pixels (a
// 10 x 10 poster) to a 3 % grey that nobody sees, while the eye picks out
// such a line on the print from a few steps back, far below the size it can
// resolve.  The tone is the cube root of the ink's share instead: a line
// across a cell is a light grey on a 10 x 10 poster (3 % of ink: 176) and a
// dark one on a 1 x 1 (30 %: 84), the crowded bands near the basins'
// boundaries go dark, and solid ink black.  A larger poster's preview is
// lighter, as its print is: the same lines, finer on more paper.
//
// The counts are taken band by band, each band of a tile on any thread, and
// with the processor's population count where it has one (cpu_features.h);
// every way of counting gives the same counts.  The preview's rows become
// final from the top as the tiles reaching them are counted, so that they
// can be compressed while the rest is still being computed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/cpu_features.h"
#include "print/poster_layout.h"
#include "print/tile_source.h"

// A way of counting, built for an instruction set.
struct PreviewPath {
    const char *name;
    CpuFeature needs;                     // what the processor must have for it
    CpuFeature also = CpuFeature::kSse2;  // and besides
    bool runs() const { return cpu_has(needs) && cpu_has(also); }
};

// Every path, the program's choice first; the last runs on every processor.
struct PreviewPaths {
    const PreviewPath *first, *last;
    const PreviewPath *begin() const { return first; }
    const PreviewPath *end() const { return last; }
};
PreviewPaths preview_paths();

// The path the program takes: the first that this processor runs.
const PreviewPath &preview_path();

class PreviewCounts {
public:
    // The counts of the map's preview (preview_size), every row held.
    explicit PreviewCounts(const PosterLayout &layout);
    // The counts of a preview of `size`, `rows_held` rows of cells held at a
    // time, from hold_rows' first on (from row 0 at first): a wide preview
    // counted band by band.  May throw std::bad_alloc.
    PreviewCounts(const PosterLayout &layout, PreviewSize size, int rows_held);

    const PreviewSize &size() const { return size_; }

    // The ink counts of the cells that one tile reaches, a rectangle of
    // cells from (x, y); cells on its edges share pixels with the neighbour.
    struct Block {
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<uint16_t> ink;  // width * height, rows from the top
    };

    // The counts of the tile at (column, row); safe from any thread.
    Block count(const TilePicture &picture, int column, int row) const;
    // The counts of the tile's rows first_row to end_row - 1 (a band of it)
    // into `block`, whose memory is reused, by `path` (one of
    // preview_paths(), which runs here); safe from any thread.  Cells on the
    // band's edges share pixels with the neighbouring bands.
    void count(const TilePicture &picture, int column, int row, int first_row, int end_row, Block &block,
               const PreviewPath &path = preview_path()) const;
    // The same from the band's rows alone: `rows` holds rows first_row to
    // end_row - 1 of a tile `width` pixels wide, `row_bytes` apart.
    void count_rows(const uint8_t *rows, std::size_t row_bytes, int width, int column, int row, int first_row,
                    int end_row, Block &block, const PreviewPath &path = preview_path()) const;

    // From now on the rows held are `first` on, all of them clear; adding
    // and grey levels are for those rows only.
    void hold_rows(int first);
    int rows_held() const { return rows_held_; }
    // The first pixel row of the poster in cell row `row` (size().height:
    // the poster's height).
    long row_start(int row) const { return y_start_[static_cast<std::size_t>(row)]; }

    // Adds a tile's counts, or a band's; one caller at a time.
    void add(const Block &block);
    // The same for the cells of columns x0 to x1 - 1 only: callers that
    // take columns apart may add at once.
    void add(const Block &block, int x0, int x1);

    // Rows first_row to end_row - 1 of the tile at (column, row) have been
    // added, each once; one caller at a time, with `add`.
    void rows_counted(int column, int row, int first_row, int end_row);
    // The same for all of its rows.
    void tile_counted(int column, int row) { rows_counted(column, row, 0, layout_.tile_height); }

    // The preview's rows from the top whose every pixel row of the poster
    // has been counted in every column: their grey levels are final.
    int final_rows() const { return final_rows_; }

    // The grey levels of rows first to end - 1, 0 black to 255 white, into
    // `out` (a row of size().width after another).  While tiles are still
    // added, only final rows.
    void grey_rows(int first, int end, uint8_t *out) const;
    // The same for columns x0 to x1 - 1 only, rows `stride` bytes apart.
    void grey_rows(int first, int end, int x0, int x1, uint8_t *out, std::size_t stride) const;

    // Gives the counts' memory back once every grey level is taken: from
    // then on only size() and final_rows() may be asked.
    void let_go_of_counts() { ink_.reset(); }

    // The preview's grey levels, rows from the top.
    std::vector<uint8_t> grey() const;

private:
    PosterLayout layout_;
    PreviewSize size_;
    std::vector<long> x_start_, y_start_;  // the first poster pixel of each cell column / row, and the end
    // A cell holds fewer than 65536 pixels (preview_size).  Memory cleared by
    // the system, whose pages are first touched where tiles are counted.
    struct Free {
        void operator()(uint16_t *p) const { std::free(p); }
    };
    std::unique_ptr<uint16_t, Free> ink_;
    int rows_held_ = 0, first_held_ = 0;  // the rows of cells in ink_
    // Each cell's tone by its ink, a table for each area: a cell of r rows
    // and c columns takes table (r - least_rows_) * (columns' span) + c - least_columns_.
    long least_rows_ = 0, most_rows_ = 0, least_columns_ = 0, most_columns_ = 0;
    std::vector<std::vector<uint8_t>> tones_;
    std::vector<uint8_t> column_kind_;  // each cell column's columns - least_columns_
    std::vector<uint8_t> columns_counted_;  // of each pixel row of the poster
    long rows_final_ = 0;                    // pixel rows counted in every column, from the top
    int final_rows_ = 0;
};

// The grey of a cell of `area` pixels holding `ink` of them: 255 (1 - cbrt(ink / area)).
uint8_t preview_tone(uint32_t ink, uint32_t area);
