#include "frachead/poster_print.h"

#include <algorithm>

#include "platform/cpus.h"
#include "print/pdf_fonts.h"
#include "print/print_from_tiles.h"
#include "print/print_messages.h"

PosterLayout print_layout(const Plan &plan, const Paper &paper) {
    const TileWindow tile = tile_window(plan, 0, 0);
    return poster_layout(plan.nr, tile.LX, tile.LY, plan.dpi, plan.marger, plan.margei, paper);
}

std::string paper_refusal(const Paper &paper, uint16_t n) {
    const PosterLayout layout = print_layout(make_plan(n), paper);
    const std::string what = "Papier " + paper.name + ", marges de " + millimetres_text(paper.margin_mm) +
                             " mm, bande de collage de " + millimetres_text(paper.overlap_mm) + " mm : ";
    switch (sheet_problem(layout)) {
    case SheetProblem::none:
        return "";
    case SheetProblem::no_room:
        return what + "il ne reste pas de place pour le dessin.";
    case SheetProblem::too_many:
        return what + "le poster " + std::to_string(n) + " × " + std::to_string(n) + " y prendrait " +
               std::to_string(layout.sheets.count()) + " feuilles, plus de " + std::to_string(kMostSheets) + ".";
    }
    return "";
}

void check_print_fonts() { print_faces(); }

void print_existing_tiles(const std::string &directory, uint16_t n, bool single_sheet, const Paper &paper) {
    check_print_fonts();
    // Each worker holds a page (3.8 MB) while it encodes it.
    const int threads = std::min(available_cpus(), 6);
    print_ready_line(print_from_tiles(print_layout(make_plan(n), paper), directory,
                                      print_files_in(directory, single_sheet), threads));
}
