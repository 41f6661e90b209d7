// The PDF writers as a table (pdf_writers.h): what the module hands the
// program, and what a program that links the writers in passes to
// `use_linked_pdf_writers`.
#pragma once

#include "print/pdf_writers.h"

extern "C" const PdfWriters *frachead_pdf_writers();
