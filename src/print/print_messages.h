// The console lines of the printed poster, printed after the closing
// messages of a run.
#pragma once

#include "print/poster_printer.h"

// "Poster prêt à imprimer : poster.pdf (9 pages A4 et un plan), aperçu :
// poster.png", with ", grand format : poster-grand-format.pdf" when a single
// sheet was written.
void print_ready_line(const PrintedPoster &printed);

// A run cut short by a key: its tiles are not the poster, and no file was
// written.
void print_cut_short_line(const PrintFiles &files);
