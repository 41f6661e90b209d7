#include "frachead/run_setup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frachead/help_text.h"
#include "frachead/job_cleanup.h"
#include "frachead/poster_print.h"
#include "frachead/question.h"
#include "frachead/run_settings.h"
#include "frachead/template_choice.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/fatal.h"
#include "platform/process_paths.h"

int set_up_run(int argc, char **argv, RunSetup &run) {
    run.command_line = parse_command_line(argc, argv);
    const CommandLine &line = run.command_line;
    switch (line.action) {
    case CommandLine::help: {
        // The template that a run would find, or the one of the prefix
        // this program was built for.
        const std::vector<std::string> installed = installed_templates();
        const std::string found = first_installed_template(installed);
        con_puts(help_text(found.empty() ? installed.back() : found, !found.empty()).c_str());
        con_flush();
        return kExitOk;
    }
    case CommandLine::version:
        con_puts(version_text().c_str());
        con_flush();
        return kExitOk;
    case CommandLine::refuse:
        std::fprintf(stderr, "%s\n%s", line.error.c_str(), line.show_usage ? usage_text().c_str() : "");
        return kExitUsage;
    case CommandLine::run:
        break;
    }
    if (!line.directory.empty()) {
        if (const int error = change_directory(line.directory.c_str())) {
            std::fprintf(stderr, "-C '%s' refusé : %s.\n", line.directory.c_str(), std::strerror(error));
            return kExitUsage;
        }
    }
    // One run at a time in a directory: a second one refuses at once.
    take_working_directory();
    if (line.from_tiles) {
        // The printed poster of the tiles already there: nothing computed,
        // the threads bound as a run's are.
        const WalkOptions settings = run_settings({line.threads, nullptr}, SettingsFor::from_tiles);
        print_existing_tiles(".", line.size, line.single_sheet, line.paper, line.choices, settings.threads);
        return kExitOk;
    }
    run.walk = run_settings({line.threads, line.kernel});
    int read_error = 0;
    run.size = line.size ? line.size : ask_poster_size(stdin, &read_error);
    if (run.size == 0 && read_error)
        fail(kExitNoAnswer, "Aucune taille de poster n'a été donnée : lecture de l'entrée standard impossible : %s.",
             std::strerror(read_error));
    if (run.size == 0) fail(kExitNoAnswer, "Aucune taille de poster n'a été donnée : fin de l'entrée.");
    // The paper and the preview's width against the size asked, as the
    // command line's -n was.
    for (const std::string &why : {line.no_pdf ? "" : paper_refusal(line.paper, run.size),
                                   preview_width_refusal(line.choices.preview_width, run.size)})
        if (!why.empty()) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return kExitUsage;
        }
    run.template_path = template_for_run(line.template_file);
    return kRunGoesOn;
}
