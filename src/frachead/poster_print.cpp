/*
 * Joins the plan of an n x n poster to the printing code. print_layout builds one PosterLayout
 * from plan, paper and choices, and the paper check, the preview check and the printing from disk
 * all start from it, so they measure the same geometry. The two refusal functions return text for
 * the caller to show, while the other checks end the run themselves. print_existing_tiles runs
 * those checks before it prints and reports older files last.
 */
#include "frachead/poster_print.h"

#include <algorithm>
#include <vector>

#include "frachead/job_cleanup.h"
#include "geometry/poster_size.h"
#include "geometry/tile_numbers.h"
#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/directory.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/output_file.h"
#include "print/pdf_writers.h"
#include "print/print_from_tiles.h"
#include "print/print_messages.h"
#include "tile/tile_job.h"
#include "tile/tile_seams.h"

namespace {

// `name` in `directory`: the bare name in the current one.
std::string in_directory(const std::string &directory, const std::string &name) {
    return directory.empty() || directory == "." ? name : directory + "/" + name;
}

// The comment that the job of tile `number` of an n x n poster keeps.
std::string expected_comment(uint16_t n, int number) {
    const Plan plan = make_plan(n);
    return job_comment(tile_window(plan, static_cast<uint16_t>(tile_column(n, number)),
                                   static_cast<uint16_t>(tile_row(n, number))));
}

}  // namespace

PosterLayout print_layout(const Plan &plan, const Paper &paper, const PrintChoices &choices) {
    // The layout takes a single LX and LY for the whole poster, read here from the window of tile
    // (0, 0).
    const TileWindow tile = tile_window(plan, 0, 0);
    PosterLayout layout = poster_layout(plan.nr, tile.LX, tile.LY, plan.dpi, plan.marger, plan.margei, paper);
    layout.choices = choices;
    // poster_layout is given neither the choices nor the seam jumps, so a layout not built through
    // this function would lack both.
    layout.seam_jumps = seam_jumps(plan);
    return layout;
}

// Worked out on a default Paper and default choices, so the range depends on n alone, whatever
// paper the run prints on.
PreviewWidths preview_widths_for(uint16_t n) { return preview_width_range(print_layout(make_plan(n), Paper{})); }

std::string preview_width_refusal(int width, uint16_t n) {
    const PreviewWidths range = preview_widths_for(n);
    if (width == 0 || (width >= range.least && width <= range.most)) return "";
    return "--preview-width " + std::to_string(width) + " refusé : l'aperçu d'un poster " + std::to_string(n) +
           " × " + std::to_string(n) + " a de " + std::to_string(range.least) + " à " + std::to_string(range.most) +
           " pixels de large.";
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
    // Reached only by a value without a case above: a new SheetProblem needs its own case, or it
    // would pass here as accepted.
    return "";
}

void check_print_fonts() { pdf_writers().check_fonts(); }

void check_print_files_writable(const PrintFiles &files) {
    // An empty name is a file this run does not make. The first name that fails ends the run, so
    // later ones go untested.
    for (const std::string *name : {&files.pdf, &files.png, &files.single_sheet})
        if (!name->empty())
            if (const int error = check_writable(*name)) fail_write(name->c_str(), error);
}

void report_old_print_files(const std::string &directory, const PrintFiles &made) {
    // An empty directory gives bare names, the form compared with the directory's entries; `true`
    // adds the single sheet, whatever this run was asked for.
    const PrintFiles every = print_files_in("", true);
    const std::vector<std::string> present = directory_files(directory.empty() ? "." : directory.c_str());
    const struct {
        const std::string &name, &made;
    } files[] = {{every.single_sheet, made.single_sheet}, {every.pdf, made.pdf}, {every.png, made.png}};
    for (const auto &f : files) {
        // Only the emptiness of `made` counts, since its names may carry the directory.
        if (!f.made.empty() || std::find(present.begin(), present.end(), f.name) == present.end()) continue;
        if (con_line_open()) con_puts("\n");
        con_printf("%s : fichier d'un poster précédent, laissé tel quel\n", in_directory(directory, f.name).c_str());
    }
}

void check_tiles_poster_size(const std::string &directory, uint16_t n) {
    for (int number = 0; number < n * n; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d", kJobHeaderPrefix, number);
        const std::string header = in_directory(directory, name);
        std::string comment;
        if (!read_job_comment(header.c_str(), comment) || comment == expected_comment(n, number)) continue;
        for (long other = kSmallestPoster; other <= kLargestPoster; ++other) {
            const uint16_t m = static_cast<uint16_t>(other);
            // The test on m * m keeps expected_comment to tiles that exist: number 5 cannot belong
            // to a 2 x 2 poster, whose tiles are 0 to 3.
            if (m == n || number >= m * m || comment != expected_comment(m, number)) continue;
            fail(kExitTileRefused, "Les pages sont celles d'un poster %d × %d (d'après '%s'), pas d'un poster %d × %d.",
                 m, m, header.c_str(), n, n);
        }
    }
}

void print_existing_tiles(const std::string &directory, uint16_t n, bool single_sheet, const Paper &paper,
                          const PrintChoices &choices, int threads) {
    // Fonts and output files are checked ahead of the removal, so a run that either one ends has
    // not yet deleted any leftover temporary.
    check_print_fonts();
    const PrintFiles files = print_files_in(directory, single_sheet);
    check_print_files_writable(files);
    remove_leftover_temporaries(directory.empty() ? "." : directory.c_str());
    check_tiles_poster_size(directory, n);
    print_ready_line(print_from_tiles(print_layout(make_plan(n), paper, choices), directory, files, threads));
    // `files` doubles as the list of what was made, so only an output left out of this run can be
    // reported.
    report_old_print_files(directory, files);
}
