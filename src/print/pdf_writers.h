// The PDF writers of the printed poster (pdf_document.h, pdf_fonts.h) and
// how the rest of the program reaches them.
//
// The writers need qpdf and HarfBuzz, whose libraries take several
// milliseconds to load and set up: more than a small poster's whole
// computation on a fast machine weighs beside it.  So the program keeps them
// in a module of its own, frachead-pdf.so, loaded the first time a run asks
// for them (`pdf_writers`), once its workers have started; a run without a
// printed poster (--no-pdf, --help, --version) never loads them.  The module
// takes every other function and value from the program itself, which
// exports them, so that there is one copy of each in the process.
//
// The module is looked for, by absolute path only, beside the program (the
// build tree), under the library directory beside the program's bin/ (an
// install tree, wherever it was installed or moved), then under the library
// directory of the prefix it was built for.  Programs that link the writers
// in (the tests, the benchmarks) say so with `use_linked_pdf_writers` before
// the first call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "print/poster_layout.h"

// What the PDF writers read the tiles' encoded pictures from.
class EncodedTiles {
public:
    virtual ~EncodedTiles() = default;
    // Tile `number`'s Group 4 bytes (g4_encode.h).  On failure returns false
    // with `error` an errno value.  May wait until the tile is coded.
    virtual bool read(int number, std::vector<uint8_t> &bytes, int &error) const = 0;
    // The writers' `tile_digest` of those bytes; asked for once every tile
    // of the file was read.
    virtual std::string digest(int number) const = 0;
};

// The preview's PNG image data (png_encode.h), for the map.  The writer asks
// for it only when it comes to the map's picture, after every tile's, so that
// the file may be written while the preview is still being compressed: the
// call may wait for it (and returns whatever there is once a stop has come,
// the file being of no use then).
using PreviewData = std::function<const std::vector<uint8_t> &()>;

struct PdfWriters {
    // The build the module belongs to, as compiled into it: a module of
    // another version, or whose types differ, is refused rather than called.
    const char *version;
    std::size_t layout_size, writers_size;
    // poster.pdf and poster-grand-format.pdf to `out`: 0, or the errno of the
    // write (or read) that failed.
    int (*write_poster)(const PosterLayout &layout, const EncodedTiles &tiles, const PreviewData &preview,
                        std::FILE *out);
    int (*write_single_sheet)(const PosterLayout &layout, const EncodedTiles &tiles, std::FILE *out);
    // A digest of a tile's bytes, 16 bytes long, that other bytes change; any
    // thread may take it.
    std::string (*tile_digest)(const std::vector<uint8_t> &bytes);
    // Reads the fonts, once; when they cannot be read, ends the run with
    // kExitFont and one line naming the file (pdf_fonts.h).
    void (*check_fonts)();
};

// The writers: those linked in, or else the module's, loaded on the first
// call (on any thread; the others wait for it).  A module that cannot be
// found or loaded, or that belongs to another build, ends the run with
// kExitFont and one line naming it.
const PdfWriters &pdf_writers();

// The writers linked into this program, to be used instead of the module.
void use_linked_pdf_writers(const PdfWriters &writers);

// The module's candidates, in the order they are tried.
std::vector<std::string> pdf_module_paths();
