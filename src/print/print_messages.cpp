#include "print/print_messages.h"

#include "platform/console.h"

void print_ready_line(const PrintedPoster &p) {
    const int pages = p.n * p.n;
    con_printf("Poster prêt à imprimer : %s (%d page%s A4 et un plan), aperçu : %s", p.files.pdf.c_str(), pages,
               pages > 1 ? "s" : "", p.files.png.c_str());
    if (!p.files.single_sheet.empty()) con_printf(", grand format : %s", p.files.single_sheet.c_str());
    con_puts("\n");
}

void print_cut_short_line(const PrintFiles &files) {
    con_printf("Calcul interrompu : ses pages ne sont pas le poster, ni %s ni %s n'ont été écrits.\n",
               files.pdf.c_str(), files.png.c_str());
}
