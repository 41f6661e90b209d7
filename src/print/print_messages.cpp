/*
 * Prints the console's French closing lines about the printed poster from the file names and
 * layout it is handed, and writes no file itself.
 */
#include "print/print_messages.h"

#include <algorithm>

#include "platform/console.h"
#include "print/single_sheet_size.h"

void print_ready_line(const PrintedPoster &p) {
    const SheetLayout &sheets = p.layout.sheets;
    const int pages = sheets.count();
    // The count leaves out the plan sheet, which the text adds as "et un plan". Only portrait is
    // named, so a landscape poster shows the paper's name alone.
    con_printf("Poster prêt à imprimer : %s (%d page%s %s%s et un plan), aperçu : %s", p.files.pdf.c_str(), pages,
               pages > 1 ? "s" : "", p.layout.paper.name.c_str(), sheets.landscape ? "" : " en portrait",
               p.files.png.c_str());
    if (!p.files.single_sheet.empty()) con_printf(", grand format : %s", p.files.single_sheet.c_str());
    con_puts("\n");
    const double width = single_sheet_width_mm(p.layout), height = single_sheet_height_mm(p.layout);
    // The short side decides: a sheet of 1400 × 2000 mm still fits a 1524 mm roll and prints
    // nothing more.
    if (!p.files.single_sheet.empty() && std::min(width, height) > kWidestRollMm)
        con_printf("%s mesure %.0f × %.0f mm : son petit côté dépasse %.0f mm, la largeur des plus grands rouleaux "
                   "(60 pouces) ; une imprimerie l'imprime en plusieurs lés.\n",
                   p.files.single_sheet.c_str(), width, height, kWidestRollMm);
}

void print_cut_short_line(const PrintFiles &files) {
    con_printf("Calcul interrompu : ses pages ne sont pas le poster, ni %s ni %s n'ont été écrits.\n",
               files.pdf.c_str(), files.png.c_str());
}
