// The console lines of the printed poster, printed after the closing
// messages of a run.
#pragma once

#include "print/poster_printer.h"

// "Poster prêt à imprimer : poster.pdf (9 pages A4 et un plan), aperçu :
// poster.png": the sheets and their paper (" en portrait" when the sheets
// are), with ", grand format : poster-grand-format.pdf" when a single sheet
// was written; then, when that sheet's short side is wider than any roll, a
// line that says so.
void print_ready_line(const PrintedPoster &printed);

// A run cut short by a key: its tiles are not the poster, and no file was
// written.
void print_cut_short_line(const PrintFiles &files);
