/*
 * Finds the BMP template of a run. choose_template makes the decision without printing or ending
 * anything, and template_for_run acts on it: it announces an installed template, or ends the run
 * when the path came back empty.
 */
#include "frachead/template_choice.h"

#include <cstdio>

#include "platform/exit_status.h"
#include "platform/fatal.h"
#include "platform/process_paths.h"

const char kWorkingTemplate[] = "refhead.bmp";

std::vector<std::string> installed_templates() {
    return installed_paths(FRACHEAD_TEMPLATE_FROM_BIN, FRACHEAD_TEMPLATE_DIR, kWorkingTemplate);
}

std::string first_installed_template(const std::vector<std::string> &installed) {
    for (const std::string &path : installed)
        if (regular_file_exists(path.c_str())) return path;
    return {};
}

TemplateChoice choose_template(const std::string &given, const std::vector<std::string> &installed) {
    TemplateChoice choice;
    if (!given.empty()) {
        // A missing --template file leaves the path empty instead of falling back to the working
        // or installed template, so template_for_run can name the file that was asked for.
        if (name_exists(given.c_str())) choice.path = given;
        return choice;
    }
    if (name_exists(kWorkingTemplate)) {
        choice.path = kWorkingTemplate;
        return choice;
    }
    choice.path = first_installed_template(installed);
    // Set on this branch alone, so a template given or found in the working directory is used
    // without an announcement.
    choice.installed = !choice.path.empty();
    return choice;
}

std::string template_for_run(const std::string &given) {
    const std::vector<std::string> installed = installed_templates();
    const TemplateChoice choice = choose_template(given, installed);
    if (choice.path.empty()) {
        if (!given.empty()) fail(kExitTemplate, "Modèle '%s' introuvable.", given.c_str());
        std::string tried;
        // Builds the quoted list for the message: two paths a and b give 'a', 'b'.
        for (const std::string &path : installed) tried += (tried.empty() ? "'" : ", '") + path + "'";
        fail(kExitTemplate, "Pas de modèle : ni %s dans le répertoire de travail, ni modèle installé (%s) ; "
                            "--template FICHIER en donne un.",
             kWorkingTemplate, tried.c_str());
    }
    if (choice.installed)
        std::fprintf(stderr, "Pas de %s dans le répertoire de travail : modèle installé '%s'.\n", kWorkingTemplate,
                     choice.path.c_str());
    return choice.path;
}
