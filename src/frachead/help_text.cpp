/*
 * Builds the French texts the program shows about itself and returns them as strings, printing
 * nothing. The option lines come from the kOptions table, so an entry marked as not accepted stays
 * out of both the usage and the help, which is the usage with the poster's description before it
 * and the files, variables and exit statuses after it.
 */
#include "frachead/help_text.h"

#include "frachead/options.h"
#include "solver/guarded_kernel.h"

namespace {

// The options' texts start in this column.
constexpr size_t kHelpColumn = 28;

// The width of `text` on a terminal: its characters, not its bytes.
size_t columns(const std::string &text) {
    size_t n = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are not
    // counted: "é", two bytes, adds 1.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

std::string usage_text() {
    std::string text = "Usage : frachead [OPTION]...\n";
    for (int k = 0; k < kOptionCount; ++k) {
        const OptionSpec &o = kOptions[k];
        if (!o.accepted) continue;
        // Six spaces stand in for "  -j, ", so long names line up whether or not there is a short
        // one.
        std::string names = o.short_name ? std::string("  -") + o.short_name + ", " : std::string("      ");
        names += std::string("--") + o.long_name;
        if (o.argument) names += std::string(" ") + o.argument;
        // At least two spaces separate names and text: names of up to 26 columns are padded to 28,
        // while longer ones put the text on the next line. The test also keeps the unsigned
        // subtraction from wrapping.
        names += columns(names) + 2 <= kHelpColumn ? std::string(kHelpColumn - columns(names), ' ') : "\n" + std::string(kHelpColumn, ' ');
        text += names + o.help + "\n";
    }
    return text;
}

std::string help_text(const std::string &installed_template, bool present) {
    std::string text =
        "Dessine les bassins d'attraction de la méthode de Newton pour (Z-1)(Z²+Z+1/2)=0\n"
        "en un poster de n x n pages A4 paysage à 600 dpi.\n"
        "\n";
    text += usage_text();
    text +=
        "\n"
        "Sans -n, la taille est demandée, ou lue sur l'entrée standard (echo 2 | frachead).\n"
        "Le programme écrit dans le répertoire de travail (ou RÉP) : les pages imgnnn.bmp\n"
        "(nnn de 000 à 099) à imprimer, et les fichiers de travail defs.txt, IMAGE.nnn et\n"
        "HEADER.nnn ; les IMAGE.nnn et HEADER.nnn d'un calcul précédent sont effacés.\n"
        "Une touche arrête la page en cours et abrège les suivantes.\n"
        "\n"
        "Le modèle BMP des pages : FICHIER de --template, sinon refhead.bmp du répertoire\n"
        "de travail, sinon le modèle installé :\n";
    // The path is shown even when the template is absent, so the reader learns where it is looked
    // for.
    text += "  " + installed_template + (present ? "\n" : " (absent : make install l'y met)\n");
    text +=
        "\n"
        "Variables : FRACHEAD_THREADS=N (comme -j), FRACHEAD_KERNEL=exact|fast (comme --kernel) ;\n"
        "une option l'emporte sur sa variable.  Les pages sont les mêmes, octet pour octet,\n"
        "quels que soient les threads et le noyau.\n"
        "\n"
        "Statut 0 : poster terminé ; 64 : ligne de commande refusée ; les autres : man frachead.\n";
    return text;
}

std::string version_text() { return std::string("frachead " FRACHEAD_VERSION "\nnoyau rapide : ") + guarded_path().name + "\n"; }
