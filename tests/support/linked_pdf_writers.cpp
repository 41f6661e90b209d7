// The test binaries call the printed poster's code themselves: they link
// the PDF writers in, rather than load the program's module from beside the
// program.
#include "print/pdf_module.h"

namespace {

const bool linked = (use_linked_pdf_writers(*frachead_pdf_writers()), true);

}  // namespace
