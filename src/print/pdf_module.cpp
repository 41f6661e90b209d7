// The entry of the PDF writers' module (pdf_writers.h): the one symbol that
// the program looks up in it.
#include "print/pdf_document.h"
#include "print/pdf_fonts.h"
#include "print/pdf_module.h"

namespace {

void check_fonts() { print_faces(); }

// Constant, and so in place before anything of the module runs.
constexpr PdfWriters kWriters = {FRACHEAD_VERSION,   sizeof(PosterLayout), sizeof(PdfWriters), write_poster_pdf,
                                 write_single_sheet_pdf, tile_digest,         check_fonts};

}  // namespace

extern "C" const PdfWriters *frachead_pdf_writers() { return &kWriters; }
