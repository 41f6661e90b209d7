#include "frachead/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "frachead/poster_print.h"
#include "frachead/run_settings.h"
#include "frachead/whole_number.h"
#include "geometry/poster_size.h"

const OptionSpec kOptions[] = {
    {OptionId::size, 'n', "size", "N", "poster de N x N pages A4 (1 à 10), sans question", true, true},
    {OptionId::threads, 'j', "threads", "N", "threads de calcul (1 à 1024) ; remplace FRACHEAD_THREADS", true, true},
    {OptionId::kernel, 0, "kernel", "exact|fast", "noyau de calcul ; remplace FRACHEAD_KERNEL", true, false},
    {OptionId::directory, 'C', "directory", "RÉP", "travailler dans RÉP, qui doit exister", true, true},
    // The template gives the header of the pages a run writes; --from-tiles
    // writes none, and a template it took would suggest otherwise.
    {OptionId::template_file, 0, "template", "FICHIER", "modèle BMP des pages, au lieu de refhead.bmp", true, false},
    {OptionId::no_pdf, 0, "no-pdf", nullptr, "ne faire ni poster.pdf ni poster.png", true, false},
    {OptionId::single_sheet, 0, "single-sheet", nullptr,
     "faire aussi poster-grand-format.pdf, le poster entier sur une page", true, true},
    {OptionId::from_tiles, 0, "from-tiles", nullptr,
     "faire poster.pdf et poster.png des imgnnn.bmp déjà là, sans calcul (taille : -n)", true, true},
    {OptionId::paper, 0, "paper", "PAPIER",
     "papier du poster imprimé : a4 (défaut), a3, letter, legal, tabloid, ou LxH en mm", true, true},
    {OptionId::margin, 0, "margin", "MM", "bord que l'imprimante n'imprime pas, en mm (défaut : 5)", true, true},
    {OptionId::overlap, 0, "overlap", "MM", "bande de collage que partagent deux feuilles voisines, en mm (défaut : 0)",
     true, true},
    {OptionId::clean_seams, 0, "clean-seams", nullptr,
     "imprimer en blanc les rangées et colonnes du bord de chaque page d'origine", true, true},
    {OptionId::preview_width, 0, "preview-width", "N",
     "largeur de poster.png en pixels (défaut : 2000), jusqu'à celle du poster", true, true},
    {OptionId::help, 'h', "help", nullptr, "afficher cette aide", true, true},
    {OptionId::version, 0, "version", nullptr, "afficher la version et le noyau rapide de ce processeur", true, true},
};
const int kOptionCount = sizeof kOptions / sizeof kOptions[0];
// The help line of -n names the poster sizes as they stand.
static_assert(kSmallestPoster == 1 && kLargestPoster == 10, "the help of --size says 1 à 10");

namespace {

bool is_paper_option(OptionId id) { return id == OptionId::paper || id == OptionId::margin || id == OptionId::overlap; }

// The options that shape a printed poster, which --no-pdf does not make.
bool is_print_option(OptionId id) {
    return id == OptionId::single_sheet || is_paper_option(id) || id == OptionId::clean_seams ||
           id == OptionId::preview_width;
}


// getopt_long's value for the option at `index` of the table: its letter, or
// a number past every letter.
int option_value(int index) { return kOptions[index].short_name ? kOptions[index].short_name : 256 + index; }

const OptionSpec *option_of_value(int value) {
    for (int k = 0; k < kOptionCount; ++k)
        if (kOptions[k].accepted && option_value(k) == value) return &kOptions[k];
    return nullptr;
}

// The option's name as the user wrote it: long when getopt_long matched a
// long name, the letter otherwise.
std::string written_name(const OptionSpec &option, int long_index) {
    if (long_index >= 0 || !option.short_name) return std::string("--") + option.long_name;
    return std::string("-") + option.short_name;
}

// "--name" of a long option as written, without any "=value".
std::string long_option_text(const char *arg) {
    const char *equals = std::strchr(arg, '=');
    return equals ? std::string(arg, static_cast<size_t>(equals - arg)) : std::string(arg);
}

// How many accepted long names begin with what follows "--" in `text`.
int long_names_starting(const std::string &text) {
    const std::string prefix = text.substr(2);
    int count = 0;
    for (int k = 0; k < kOptionCount; ++k)
        if (kOptions[k].accepted && std::strncmp(kOptions[k].long_name, prefix.c_str(), prefix.size()) == 0) ++count;
    return count;
}

void refuse(CommandLine &line, std::string message, bool show_usage) {
    line.action = CommandLine::refuse;
    line.error = std::move(message);
    line.show_usage = show_usage;
}

void refuse_value(CommandLine &line, const std::string &name, const char *value, const char *expected) {
    refuse(line, name + " '" + value + "' refusé : " + expected + ".", false);
}

// A path as given; only an empty one is refused here (what it names is
// looked at when it is used).
bool take_path(CommandLine &line, const std::string &name, const char *value, const char *expected,
               std::string &path) {
    if (!*value) {
        refuse_value(line, name, value, expected);
        return false;
    }
    path = value;
    return true;
}

// Takes `option` and its value; false when the parse ends there (a
// refusal, --help, --version).
bool take_option(CommandLine &line, const OptionSpec &option, const std::string &name, const char *value) {
    long number = 0;
    switch (option.id) {
    case OptionId::size:
        if (!parse_whole_number(value, kSmallestPoster, kLargestPoster, number)) {
            const std::string expected = "un nombre de " + std::to_string(kSmallestPoster) + " à " +
                                         std::to_string(kLargestPoster) + " est attendu";
            refuse_value(line, name, value, expected.c_str());
            return false;
        }
        line.size = static_cast<uint16_t>(number);
        return true;
    case OptionId::threads:
        if (!threads_from_text(value, line.threads)) {
            refuse_value(line, name, value, ("un nombre de 1 à " + std::to_string(kMaxThreads) + " est attendu").c_str());
            return false;
        }
        return true;
    case OptionId::kernel:
        if (!kernel_from_name(value, line.kernel)) {
            refuse_value(line, name, value, "\"exact\" ou \"fast\" est attendu");
            return false;
        }
        return true;
    case OptionId::directory:
        return take_path(line, name, value, "un répertoire est attendu", line.directory);
    case OptionId::template_file:
        return take_path(line, name, value, "un fichier est attendu", line.template_file);
    case OptionId::no_pdf:
        line.no_pdf = true;
        return true;
    case OptionId::single_sheet:
        line.single_sheet = true;
        return true;
    case OptionId::from_tiles:
        line.from_tiles = true;
        return true;
    case OptionId::paper:
    case OptionId::margin:
    case OptionId::overlap: {
        double mm = 0;
        if (option.id == OptionId::paper ? !paper_from_text(value, line.paper) : !parse_millimetres(value, mm)) {
            const std::string expected =
                option.id == OptionId::paper ? paper_names() + " ou LxH en millimètres (210x297) est attendu"
                                             : "un nombre de millimètres (5, 2.5) est attendu";
            refuse_value(line, name, value, expected.c_str());
            return false;
        }
        if (option.id == OptionId::margin) line.paper.margin_mm = mm;
        if (option.id == OptionId::overlap) line.paper.overlap_mm = mm;
        return true;
    }
    case OptionId::clean_seams:
        line.choices.clean_seams = true;
        return true;
    case OptionId::preview_width:
        // The range depends on the poster's size: checked once the options are read.
        if (!parse_whole_number(value, 1, 1L << 30, number)) {
            refuse_value(line, name, value, "un nombre de pixels est attendu");
            return false;
        }
        line.choices.preview_width = static_cast<int>(number);
        return true;
    case OptionId::help:
        line.action = CommandLine::help;
        return false;
    case OptionId::version:
        line.action = CommandLine::version;
        return false;
    }
    return true;
}

}  // namespace

CommandLine parse_command_line(int argc, char **argv) {
    // ':' first: a missing value is told apart from an unknown option, and
    // getopt_long prints nothing of its own.
    std::string letters = ":";
    std::vector<option> longs;
    for (int k = 0; k < kOptionCount; ++k) {
        const OptionSpec &o = kOptions[k];
        if (!o.accepted) continue;
        if (o.short_name) {
            letters += o.short_name;
            if (o.argument) letters += ':';
        }
        longs.push_back({o.long_name, o.argument ? required_argument : no_argument, nullptr, option_value(k)});
    }
    longs.push_back({nullptr, 0, nullptr, 0});

    CommandLine line;
    std::vector<const OptionSpec *> given;
    opterr = 0;
    optind = 0;  // 0, not 1: glibc starts afresh, forgetting an earlier parse
    for (;;) {
        int long_index = -1;
        const int c = getopt_long(argc, argv, letters.c_str(), longs.data(), &long_index);
        if (c == -1) break;
        const char *last = argv[optind - 1];
        if (c == ':') {
            const std::string name = std::strncmp(last, "--", 2) == 0 ? long_option_text(last)
                                                                      : std::string("-") + static_cast<char>(optopt);
            refuse(line, "L'option " + name + " attend une valeur.", true);
            return line;
        }
        if (c == '?') {
            if (const OptionSpec *known = optopt ? option_of_value(optopt) : nullptr)
                // A long option that takes no value, given one ("--help=x").
                refuse(line, "L'option --" + std::string(known->long_name) + " ne prend pas de valeur.", true);
            else if (optopt)
                refuse(line, std::string("Option inconnue : -") + static_cast<char>(optopt), true);
            else if (long_names_starting(long_option_text(last)) > 1)
                refuse(line, "Option ambiguë : " + long_option_text(last), true);
            else
                refuse(line, "Option inconnue : " + long_option_text(last), true);
            return line;
        }
        const OptionSpec *option = option_of_value(c);
        if (!option) {
            refuse(line, "Option inconnue.", true);
            return line;
        }
        if (!take_option(line, *option, written_name(*option, long_index), optarg)) return line;
        given.push_back(option);
    }
    if (optind < argc) {
        refuse(line, std::string("Argument inattendu : '") + argv[optind] + "'", true);
        return line;
    }
    // Options that only make sense together, or not at all.
    if (line.from_tiles && line.size == 0) {
        refuse(line, "L'option --from-tiles demande la taille du poster : -n N.", false);
        return line;
    }
    if (line.from_tiles) {
        // The first in the table's order.
        for (int k = 0; k < kOptionCount; ++k)
            if (!kOptions[k].from_tiles && std::find(given.begin(), given.end(), &kOptions[k]) != given.end()) {
                refuse(line, std::string("L'option --") + kOptions[k].long_name + " exclut --from-tiles.", false);
                return line;
            }
    }
    if (line.no_pdf) {
        // The first in the table's order.
        for (int k = 0; k < kOptionCount; ++k)
            if (is_print_option(kOptions[k].id) &&
                std::find(given.begin(), given.end(), &kOptions[k]) != given.end()) {
                refuse(line, std::string("L'option --no-pdf exclut --") + kOptions[k].long_name + ".", false);
                return line;
            }
        return line;
    }
    // The smallest poster when the size is still to be asked: a paper that
    // refuses it refuses every size.
    if (const std::string why = paper_refusal(line.paper, line.size ? line.size : kSmallestPoster); !why.empty()) {
        refuse(line, why, false);
        return line;
    }
    // The preview's width for -n's size; when the size is still to be
    // asked, a width that no size takes (wider than the smallest poster:
    // than the largest, narrower: than the smallest's least).
    const int width = line.choices.preview_width;
    const uint16_t n = line.size                                       ? line.size
                       : width > preview_widths_for(kSmallestPoster).most ? kLargestPoster
                                                                         : kSmallestPoster;
    if (const std::string why = preview_width_refusal(width, n); !why.empty()) refuse(line, why, false);
    return line;
}
