// The command line end to end: the built program in a child process, its
// refusals and settings, --help and --version, the manual page and the
// README against the option table, and an installed tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frachead/help_text.h"
#include "frachead/options.h"
#include "platform/directory.h"
#include "solver/guarded_kernel.h"
#include "support/cpuinfo.h"
#include "support/test_support.h"

namespace {

const char kQuestionLine[] = "Quelle taille de poster voulez vous en pages A4 paysage ?";
const char kPlanLine1[] = "1 1 -0.670220 -0.379780 -0.100000 0.100000 6654 4582 0.000044 \n";
// The end of a complete run: the closing messages, then the printed poster's line.
const char kClosingEnd[] =
    "C'est fini !\nPoster prêt à imprimer : poster.pdf (1 page A4 et un plan), aperçu : poster.png\n";
const char kNoAnswer[] = "Aucune taille de poster n'a été donnée : fin de l'entrée.\n";
constexpr long kBitmapSize = 3813950;

std::vector<std::string> listing(const std::string &dir) {
    std::vector<std::string> names = directory_files(dir.c_str());
    std::sort(names.begin(), names.end());
    return names;
}

RunResult run_in(const std::string &dir, std::vector<std::string> args, std::vector<std::string> env = {},
                 const std::string &input = "", const std::string &exe = frachead_exe()) {
    RunOptions o;
    o.dir = dir;
    o.args = std::move(args);
    o.env = std::move(env);
    o.input = input;
    return run_program(exe, o);
}

std::string shipped_template() { return read_file(assets_dir() + "/refhead.bmp"); }

// Command lines refused before anything is done: status 64, one line on
// standard error (the usage after it unless a value was refused), nothing
// on standard output, and nothing written.  "@" stands for a directory of
// the test's.
TEST(command_line_test, refusals) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
        bool usage;
        std::vector<std::string> env;
    };
    std::vector<Case> cases = {
        {{"-n", "2abc"}, "-n '2abc' refusé : un nombre de 1 à 10 est attendu.", false, {}},
        {{"--size", "1.5"}, "--size '1.5' refusé : un nombre de 1 à 10 est attendu.", false, {}},
        {{"--size=3 x"}, "--size '3 x' refusé : un nombre de 1 à 10 est attendu.", false, {}},
        {{"-n", "11"}, "-n '11' refusé : un nombre de 1 à 10 est attendu.", false, {}},
        {{"-n"}, "L'option -n attend une valeur.", true, {}},
        {{"-j", "0"}, "-j '0' refusé : un nombre de 1 à 1024 est attendu.", false, {}},
        {{"--threads= 4"}, "--threads ' 4' refusé : un nombre de 1 à 1024 est attendu.", false, {}},
        {{"-j", "4 "}, "-j '4 ' refusé : un nombre de 1 à 1024 est attendu.", false, {}},
        // A refused option is refused even where its variable is good.
        {{"--kernel", "slow"}, "--kernel 'slow' refusé : \"exact\" ou \"fast\" est attendu.", false,
         {"FRACHEAD_KERNEL=exact"}},
        {{"-C", "@/missing"}, "-C '@/missing' refusé : No such file or directory.", false, {}},
        {{"-C", "@/a file"}, "-C '@/a file' refusé : Not a directory.", false, {}},
        {{"--frobnicate"}, "Option inconnue : --frobnicate", true, {}},
        {{"-q", "-n", "1"}, "Option inconnue : -q", true, {}},
        {{"-n", "1", "2"}, "Argument inattendu : '2'", true, {}},
        {{"--version=2"}, "L'option --version ne prend pas de valeur.", true, {}},
        {{"--paper", "b5", "-n", "1"},
         "--paper 'b5' refusé : a4, a3, letter, legal, tabloid ou LxH en millimètres (210x297) est attendu.", false, {}},
        {{"--no-pdf", "--margin", "3", "-n", "1"}, "L'option --no-pdf exclut --margin.", false, {}},
    };
    // An option named ahead of its code is unknown until it is wired.
    for (int k = 0; k < kOptionCount; ++k)
        if (!kOptions[k].accepted)
            cases.push_back({{std::string("--") + kOptions[k].long_name, "-n", "1"},
                             std::string("Option inconnue : --") + kOptions[k].long_name, true, {}});
    TempDir other;
    write_file(other.file("a file"), "");
    for (Case &c : cases) {
        for (std::string &a : c.args)
            if (a[0] == '@') a.replace(0, 1, other.path());
        if (c.line.find("'@") != std::string::npos) c.line.replace(c.line.find("'@") + 1, 1, other.path());
        std::string shown;
        for (const std::string &a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        PosterDir w;
        c.env.push_back("FRACHEAD_THREADS=2");
        const RunResult r = run_in(w.dir.path(), c.args, c.env, "1\n");
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.line + "\n" + (c.usage ? usage_text() : ""));
        EXPECT_EQ(listing(w.dir.path()), std::vector<std::string>{"refhead.bmp"});
    }
}

// The settings: an option wins over its variable, which is then not even
// read; a variable that cannot be used is named in a warning and the run
// goes on.  These runs end at the question, their input being empty.
TEST(command_line_test, options_and_variables) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string warning;  // empty: none
    } cases[] = {
        {{}, {"FRACHEAD_THREADS=lots"}, "FRACHEAD_THREADS=lots ignoré : un nombre de 1 à 1024 est attendu"},
        {{"-j", "3"}, {"FRACHEAD_THREADS=lots"}, ""},
        {{"--threads=3"}, {"FRACHEAD_THREADS=lots"}, ""},
        {{}, {"FRACHEAD_THREADS= 4"}, "FRACHEAD_THREADS= 4 ignoré"},
        {{}, {"FRACHEAD_THREADS=4 "}, "FRACHEAD_THREADS=4  ignoré"},
        {{}, {"FRACHEAD_KERNEL=slow"}, "FRACHEAD_KERNEL=slow ignoré : \"exact\" ou \"fast\" est attendu."},
        {{"--kernel", "exact"}, {"FRACHEAD_KERNEL=slow"}, ""},
        {{"--kernel=fast"}, {"FRACHEAD_KERNEL=slow", "FRACHEAD_THREADS=0"}, "FRACHEAD_THREADS=0 ignoré"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.env.front());
        TempDir dir;
        const RunResult r = run_in(dir.path(), c.args, c.env);
        EXPECT_EQ(r.status, 4);
        ASSERT_GE(r.err.size(), sizeof kNoAnswer - 1);
        EXPECT_EQ(r.err.substr(r.err.size() - (sizeof kNoAnswer - 1)), kNoAnswer);
        const std::string warnings = r.err.substr(0, r.err.size() - (sizeof kNoAnswer - 1));
        if (c.warning.empty())
            EXPECT_EQ(warnings, "");
        else
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), c.warning.empty() ? 0 : 1) << warnings;
    }
}

// No options and the answer piped in: today's interactive program.
TEST(command_line_test, no_options_asks_the_question) {
    PosterDir w;
    const RunResult r = run_in(w.dir.path(), {}, {}, "1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Détermination des bassins"), 0u);
    EXPECT_NE(r.out.find(kQuestionLine), std::string::npos);
    EXPECT_NE(r.out.find(">>>>>>>\n" + std::string(kPlanLine1)), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - (sizeof kClosingEnd - 1)), kClosingEnd);
    EXPECT_EQ(file_size(w.file("img000.bmp")), kBitmapSize);
}

// -n instead of the question (the input is not read), -C to another
// directory, a --template there by a relative name, --no-pdf.
TEST(command_line_test, size_directory_and_template) {
    TempDir start, work;
    ASSERT_EQ(mkdir(work.file("t").c_str(), 0700), 0);
    write_file(work.file("t/own.bmp"), shipped_template());
    const RunResult r =
        run_in(start.path(), {"-n", "1", "-C", work.path(), "--template", "t/own.bmp", "--no-pdf"}, {}, "5\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find(kQuestionLine), std::string::npos);
    EXPECT_EQ(r.out.find(kPlanLine1), 0u);
    // --no-pdf: the closing messages end the run, and no printed poster.
    const std::string closing = "C'est fini !\n";
    EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
    EXPECT_EQ(listing(start.path()), std::vector<std::string>{});
    EXPECT_EQ(listing(work.path()), (std::vector<std::string>{"HEADER.000", "IMAGE.000", "defs.txt", "img000.bmp"}));
    EXPECT_EQ(read_file(work.file("img000.bmp")).substr(0, 62), shipped_template().substr(0, 62));
}

// Without a template the run ends with 255 before anything is touched: the
// old job files stay, no tile is begun.
// The printed poster of tiles already there, without computing them: the
// pages of a 1 x 1 poster make its PDF and preview (and the single sheet on
// request); asked for a 2 x 2 poster, the same directory holds the job
// header of a 1 x 1 poster's tile, and without it lacks img001.bmp.
TEST(command_line_test, printed_poster_from_tiles) {
    PosterDir w;
    ASSERT_EQ(run_in(w.dir.path(), {"-n", "1", "--no-pdf"}).status, 0);
    const std::string page = read_file(w.file("img000.bmp"));

    const RunResult r = run_in(w.dir.path(), {"--from-tiles", "-n", "1", "--single-sheet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Poster prêt à imprimer : poster.pdf (1 page A4 et un plan), aperçu : poster.png, "
                     "grand format : poster-grand-format.pdf\n");
    for (const char *name : {"poster.pdf", "poster.png", "poster-grand-format.pdf"})
        EXPECT_GT(file_size(w.file(name)), 1000) << name;
    EXPECT_EQ(read_file(w.file("img000.bmp")), page) << "the tiles are only read";
    EXPECT_FALSE(file_exists(w.file("HEADER.001")));

    // The job header of img000.bmp names the tile of a 1 x 1 poster; without
    // it, img001.bmp is missing.
    std::remove(w.file("poster.pdf").c_str());
    // The job header of img000.bmp names the tile of a 1 x 1 poster; without
    // it, img001.bmp is missing.
    const RunResult two = run_in(w.dir.path(), {"--from-tiles", "-n", "2"});
    EXPECT_EQ(two.status, 5);
    EXPECT_EQ(two.err, "Les pages sont celles d'un poster 1 × 1 (d'après 'HEADER.000'), pas d'un poster 2 × 2.\n");
    std::remove(w.file("HEADER.000").c_str());
    const RunResult missing = run_in(w.dir.path(), {"--from-tiles", "-n", "2"});
    EXPECT_EQ(missing.status, 5);
    EXPECT_NE(missing.err.find("img001.bmp"), std::string::npos) << missing.err;
    EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
    EXPECT_FALSE(file_exists(w.file("poster.pdf")));
}

// A paper that makes too many sheets for the size asked is refused once the
// answer is read, before anything else is done.
// So is a preview's width that the size asked does not take.
TEST(command_line_test, paper_refused_for_the_size_asked) {
    const struct {
        std::vector<std::string> args;
        const char *answer, *err;
    } cases[] = {
        {{"--paper", "90x80"}, "10\n",
         "Papier 90 x 80 mm, marges de 5 mm, bande de collage de 0 mm : le poster 10 × 10 y prendrait 1073 "
         "feuilles, plus de 1000.\n"},
        {{"--preview-width", "100"}, "10\n",
         "--preview-width 100 refusé : l'aperçu d'un poster 10 × 10 a de 262 à 66560 pixels de large.\n"},
        {{"--preview-width", "7000"}, "1\n",
         "--preview-width 7000 refusé : l'aperçu d'un poster 1 × 1 a de 27 à 6656 pixels de large.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.err);
        PosterDir w;
        const RunResult r = run_in(w.dir.path(), c.args, {}, c.answer);
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.err, c.err);
        EXPECT_NE(r.out.find(">>>>>>>"), std::string::npos);
        EXPECT_EQ(listing(w.dir.path()), std::vector<std::string>{"refhead.bmp"});
    }
}

// Each option and variable in each mode: it means something there (the run
// ends well, with no word about it) or is refused with status 64 in one
// line, or, for a variable, named in one line as unused.  A run is -n 1;
// --from-tiles -n 1 prints the tiles the runs made.
TEST(command_line_test, options_in_each_mode) {
    const std::string unused_kernel = "FRACHEAD_KERNEL=fast ignoré : --from-tiles ne calcule rien.\n";
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int run_status, from_tiles_status;
        std::string from_tiles_err;  // a run's: none
    } cases[] = {
        {{"-j", "2"}, {}, 0, 0, ""},
        {{"--kernel", "fast"}, {}, 0, 64, "L'option --kernel exclut --from-tiles.\n"},
        {{"-C", "."}, {}, 0, 0, ""},
        {{"--template", "refhead.bmp"}, {}, 0, 64, "L'option --template exclut --from-tiles.\n"},
        {{"--no-pdf"}, {}, 0, 64, "L'option --no-pdf exclut --from-tiles.\n"},
        {{"--single-sheet"}, {}, 0, 0, ""},
        {{"--paper", "letter"}, {}, 0, 0, ""},
        {{"--margin", "6", "--overlap", "2"}, {}, 0, 0, ""},
        {{"--clean-seams", "--preview-width", "500"}, {}, 0, 0, ""},
        {{}, {"FRACHEAD_THREADS=2"}, 0, 0, ""},
        {{}, {"FRACHEAD_KERNEL=fast"}, 0, 0, unused_kernel},
    };
    PosterDir w;
    for (const auto &c : cases) {
        std::vector<std::string> run_args = {"-n", "1"}, tiles_args = {"--from-tiles", "-n", "1"};
        run_args.insert(run_args.end(), c.args.begin(), c.args.end());
        tiles_args.insert(tiles_args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE((c.args.empty() ? c.env.front() : c.args.front()));
        const RunResult run = run_in(w.dir.path(), run_args, c.env);
        EXPECT_EQ(run.status, c.run_status) << run.err;
        EXPECT_EQ(run.err, "");
        const RunResult tiles = run_in(w.dir.path(), tiles_args, c.env);
        EXPECT_EQ(tiles.status, c.from_tiles_status) << tiles.err;
        EXPECT_EQ(tiles.err, c.from_tiles_err);
        if (tiles.status == 64) {
            EXPECT_EQ(tiles.out, "");
        }
    }
}

// The README's table of options by mode, and each option's paragraph of the
// manual page, say where an option is refused: exactly with --from-tiles for
// those of the table that mean nothing there.
TEST(command_line_test, documents_say_where_an_option_is_refused) {
    std::map<std::string, std::string> from_tiles_cell;  // the README's, by "-x" and "--name"
    std::istringstream lines(read_file(FRACHEAD_README));
    bool in_table = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| option | a run", 0) == 0) in_table = true;
        if (!in_table) continue;
        if (line.rfind("|", 0) != 0) break;
        const size_t second = line.find(" | ", 2), third = line.find(" | ", second + 3);
        if (third == std::string::npos) continue;
        const std::string names = line.substr(2, second - 2), cell = line.substr(third + 3);
        for (size_t at = names.find('`'); at != std::string::npos; at = names.find('`', names.find('`', at + 1) + 1)) {
            const std::string name = names.substr(at + 1, names.find_first_of(" `", at + 1) - at - 1);
            from_tiles_cell[name] = cell;
        }
    }
    const std::string man = read_file(FRACHEAD_MAN_PAGE);
    for (int k = 0; k < kOptionCount; ++k) {
        const OptionSpec &o = kOptions[k];
        if (!o.accepted || o.id == OptionId::help || o.id == OptionId::version || o.id == OptionId::from_tiles) continue;
        const std::string long_name = std::string("--") + o.long_name;
        SCOPED_TRACE(long_name);
        ASSERT_EQ(from_tiles_cell.count(long_name), 1u) << "no row of the README's table of options by mode";
        EXPECT_EQ(from_tiles_cell[long_name].rfind("refused (64)", 0) == 0, !o.from_tiles) << from_tiles_cell[long_name];
        if (o.short_name) {
            EXPECT_EQ(from_tiles_cell.count(std::string("-") + o.short_name), 1u);
        }
        std::string roff = "\\-\\-";
        for (const char *c = o.long_name; *c; ++c) roff += *c == '-' ? std::string("\\-") : std::string(1, *c);
        // The paragraph whose tag line names the option.
        size_t tag = man.find(".SH OPTIONS");
        for (tag = man.find("\n.TP\n", tag); tag != std::string::npos; tag = man.find("\n.TP\n", tag + 1)) {
            const size_t line = tag + 5;
            if (man.substr(line, man.find('\n', line) - line).find(roff) != std::string::npos) break;
        }
        ASSERT_NE(tag, std::string::npos);
        const std::string paragraph = man.substr(tag + 5, man.find("\n.TP", tag + 5) - tag - 5);
        EXPECT_EQ(paragraph.find(".B \\-\\-from\\-tiles\n") != std::string::npos &&
                      paragraph.find("it is refused (status 64)") != std::string::npos,
                  !o.from_tiles)
            << paragraph;
    }
}

TEST(command_line_test, no_template_ends_before_any_tile) {
    if (file_exists(FRACHEAD_BUILT_FOR_TEMPLATE))
        GTEST_SKIP() << "a template is installed at " << FRACHEAD_BUILT_FOR_TEMPLATE << ": the run would take it";
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"-n", "1"}, "Pas de modèle : ni refhead.bmp dans le répertoire de travail, ni modèle installé ("},
        {{"-n", "1", "--template", "mine.bmp"}, "Modèle 'mine.bmp' introuvable.\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        write_file(dir.file("HEADER.000"), "old");
        const RunResult r = run_in(dir.path(), c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err.find(c.line), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"HEADER.000"});
    }
}

// The words of the lines of `text` that list options: "-n", "--size", "N"...
std::set<std::string> option_words(const std::string &text) {
    std::set<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0) continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream in(line);
        for (std::string w; in >> w;) words.insert(w);
    }
    return words;
}

// Every option of the table that the parser accepts is among `words`
// under each of its names; `ahead` checks one named ahead of its code.
void expect_every_option(const std::set<std::string> &words,
                         const std::function<void(const std::string &long_name)> &ahead) {
    for (int k = 0; k < kOptionCount; ++k) {
        const OptionSpec &o = kOptions[k];
        const std::string long_name = std::string("--") + o.long_name;
        SCOPED_TRACE(long_name);
        if (!o.accepted) {
            ahead(long_name);
            continue;
        }
        EXPECT_EQ(words.count(long_name), 1u);
        if (o.short_name) {
            EXPECT_EQ(words.count(std::string("-") + o.short_name), 1u);
        }
    }
}

// The path that --version should name: the first in the kernel's table
// that the program may take and whose feature /proc/cpuinfo lists, asked
// of the processor and not of the program's detection.
std::string path_for_cpuinfo() {
    for (const GuardedPath &path : guarded_paths())
        if (path.dispatched && cpuinfo_has(path.needs)) return path.name;
    return "(none)";
}

TEST(command_line_test, help_and_version) {
    TempDir dir;
    for (const char *help : {"--help", "-h"}) {
        const RunResult r = run_in(dir.path(), {help, "--no-such-option"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(usage_text()), std::string::npos) << r.out;
        // Where the installed template would be (none is, from the build tree).
        if (!file_exists(FRACHEAD_BUILT_FOR_TEMPLATE)) {
            EXPECT_NE(r.out.find(std::string("  ") + FRACHEAD_BUILT_FOR_TEMPLATE + " (absent"), std::string::npos);
        }
        expect_every_option(option_words(r.out), [&](const std::string &long_name) {
            EXPECT_EQ(r.out.find(long_name), std::string::npos);
        });
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{});
    }
    const RunResult r = run_in(dir.path(), {"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string("frachead ") + FRACHEAD_VERSION + "\nnoyau rapide : " + path_for_cpuinfo() + "\n");
}

// A manual page as sections of lines, comments apart.
struct ManPage {
    std::vector<std::string> comments;
    // For each section (".SH NAME"), the tag lines of its ".TP" paragraphs,
    // with "\-" read as "-" and font changes and quotes dropped.
    std::vector<std::pair<std::string, std::vector<std::string>>> tags;
    std::string text;  // every line that is not a comment
};

std::string plain_roff(std::string line) {
    std::string out;
    for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '-') {
            out += '-';
            ++k;
        } else if (line[k] == '\\' && k + 2 < line.size() && line[k + 1] == 'f') {
            k += 2;
        } else if (line[k] != '"') {
            out += line[k];
        }
    }
    return out;
}

ManPage read_man_page(const std::string &path) {
    ManPage page;
    std::istringstream lines(read_file(path));
    bool tag_next = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".\\\"", 0) == 0) {
            page.comments.push_back(plain_roff(line.substr(3)));
            continue;
        }
        page.text += plain_roff(line) + "\n";
        if (line.rfind(".SH ", 0) == 0) page.tags.push_back({line.substr(4), {}});
        if (tag_next && !page.tags.empty()) page.tags.back().second.push_back(plain_roff(line));
        tag_next = line == ".TP";
    }
    return page;
}

std::set<std::string> tag_words(const ManPage &page, const std::string &section) {
    std::set<std::string> words;
    for (const auto &s : page.tags) {
        if (s.first != section) continue;
        for (std::string tag : s.second) {
            std::replace(tag.begin(), tag.end(), ',', ' ');
            std::istringstream in(tag);
            for (std::string w; in >> w;) words.insert(w);
        }
    }
    return words;
}

// The statuses of the README's table of exit statuses.
std::set<std::string> readme_statuses() {
    std::set<std::string> statuses;
    std::istringstream lines(read_file(FRACHEAD_README));
    bool in_section = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## Exit statuses";
        if (!in_section || line.rfind("| ", 0) != 0) continue;
        std::string first = line.substr(2, line.find('|', 1) - 2);
        std::replace(first.begin(), first.end(), ',', ' ');
        std::istringstream in(first);
        for (std::string w; in >> w;)
            if (std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) statuses.insert(w);
    }
    return statuses;
}

// One table, the program's own, drives both the usage and the manual page:
// every option it accepts is a tag of OPTIONS; one named ahead of its code
// stands only in a comment, ready.  Every status of the README's table is a
// tag of EXIT STATUS.
TEST(command_line_test, manual_page_and_readme_follow_the_tables) {
    const ManPage page = read_man_page(FRACHEAD_MAN_PAGE);
    EXPECT_NE(read_file(FRACHEAD_MAN_PAGE).find(std::string(".TH FRACHEAD 1 \"\" \"frachead ") + FRACHEAD_VERSION + "\""),
              std::string::npos);
    EXPECT_EQ(page.text.find('@'), std::string::npos) << "a name left unconfigured";
    expect_every_option(tag_words(page, "OPTIONS"), [&](const std::string &long_name) {
        EXPECT_EQ(page.text.find(long_name), std::string::npos);
        EXPECT_TRUE(std::any_of(page.comments.begin(), page.comments.end(),
                                [&](const std::string &line) { return line == " .B " + long_name; }));
    });
    const std::set<std::string> statuses = readme_statuses();
    EXPECT_EQ(statuses.count("64"), 1u);
    EXPECT_GE(statuses.size(), 10u) << "the README's table was not found whole";
    const std::set<std::string> documented = tag_words(page, "EXIT STATUS");
    for (const std::string &status : statuses) EXPECT_EQ(documented.count(status), 1u) << "status " << status;
}

std::string real_path(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// `cmake --install` into a temporary prefix: the program, the template and
// the manual page (which groff reads without a warning); the installed
// program makes a poster in an empty directory with the installed template.
TEST(command_line_test, installed_tree) {
    TempDir prefix_dir;
    const std::string prefix = real_path(prefix_dir.path());
    const RunResult install = run_in("", {"--install", FRACHEAD_BUILD_DIR, "--prefix", prefix}, {}, "", FRACHEAD_CMAKE);
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const std::string program = prefix + "/bin/frachead";
    const std::string installed_template = prefix + "/share/frachead/refhead.bmp";
    const std::string man_page = prefix + "/share/man/man1/frachead.1";
    struct stat st;
    ASSERT_EQ(stat(program.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR));
    EXPECT_EQ(read_file(installed_template), shipped_template());
    EXPECT_EQ(read_file(man_page), read_file(FRACHEAD_MAN_PAGE));

    const RunResult groff = run_in("", {"-c", "groff -man -Tutf8 -ww \"$0\" >/dev/null", man_page}, {}, "", "/bin/sh");
    EXPECT_NE(groff.status, 127) << "groff is needed to check the manual page (Debian: groff-base)";
    EXPECT_EQ(groff.status, 0);
    EXPECT_EQ(groff.err, "");

    const RunResult help = run_in(prefix, {"--help"}, {}, "", program);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("  " + installed_template + "\n"), std::string::npos) << help.out;

    TempDir start, work;
    const RunResult r = run_in(start.path(), {"-n", "1", "-C", work.path()}, {}, "", program);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Pas de refhead.bmp dans le répertoire de travail : modèle installé '" + installed_template + "'.\n");
    EXPECT_EQ(r.out.find(kPlanLine1), 0u);
    EXPECT_EQ(listing(work.path()), (std::vector<std::string>{"HEADER.000", "IMAGE.000", "defs.txt", "img000.bmp",
                                                              "poster.pdf", "poster.png"}));
    EXPECT_EQ(file_size(work.file("img000.bmp")), kBitmapSize);
    EXPECT_EQ(read_file(work.file("img000.bmp")).substr(0, 62), shipped_template().substr(0, 62));
}

// The PDF writers are a module of the program's own, loaded only by a run
// that writes a PDF: without it such a run stops before its first tile with
// status 7 and one line naming where it was looked for, a module that cannot
// be loaded is named with the loader's reason, and every other run goes on
// as if nothing were missing.  A run without a PDF never loads qpdf.
TEST(command_line_test, pdf_writers_module) {
    if (file_exists(std::string(FRACHEAD_BUILT_FOR_MODULE)))
        GTEST_SKIP() << FRACHEAD_BUILT_FOR_MODULE << " is installed: a program alone would still find it";
    TempDir alone;
    const std::string program = alone.file("frachead");
    write_file(program, read_file(frachead_exe()));
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    const std::string beside = real_path(alone.path()) + "/frachead-pdf.so";

    PosterDir w;
    const RunResult none = run_in(w.dir.path(), {"-n", "1"}, {}, "", program);
    EXPECT_EQ(none.status, 7) << none.err;
    EXPECT_EQ(none.err.rfind("Pas de module des PDF ('" + beside + "'", 0), 0u) << none.err;
    EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(listing(w.dir.path()), std::vector<std::string>{"refhead.bmp"});

    write_file(beside, "not a shared object");
    const RunResult broken = run_in(w.dir.path(), {"-n", "1"}, {}, "", program);
    EXPECT_EQ(broken.status, 7) << broken.err;
    EXPECT_EQ(broken.err.rfind("Module des PDF '" + beside + "' : chargement impossible : ", 0), 0u) << broken.err;
    EXPECT_EQ(listing(w.dir.path()), std::vector<std::string>{"refhead.bmp"});

    const RunResult version = run_in(w.dir.path(), {"--version"}, {}, "", program);
    EXPECT_EQ(version.status, 0) << version.err;
    const RunResult no_pdf = run_in(w.dir.path(), {"-n", "1", "--no-pdf"}, {"LD_DEBUG=files"}, "", program);
    EXPECT_EQ(no_pdf.status, 0) << no_pdf.err;
    EXPECT_EQ(file_size(w.file("img000.bmp")), kBitmapSize);
    EXPECT_EQ(no_pdf.err.find("libqpdf"), std::string::npos) << "a run without a PDF loaded qpdf";

    PosterDir p;
    const RunResult with_pdf = run_in(p.dir.path(), {"-n", "1"}, {"LD_DEBUG=files"});
    EXPECT_EQ(with_pdf.status, 0);
    EXPECT_NE(with_pdf.err.find("frachead-pdf.so"), std::string::npos);
    EXPECT_TRUE(file_exists(p.file("poster.pdf")));
}

}  // namespace
