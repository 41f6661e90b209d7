// The command line's parser, the settings it hands on, and the template
// choice, within the test process.
#include "frachead/options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frachead/run_settings.h"
#include "frachead/template_choice.h"
#include "frachead/whole_number.h"
#include "platform/cpus.h"
#include "solver/guarded_kernel.h"
#include "support/test_support.h"

namespace {

// Runs the parser on args as a program would receive them: a program name goes in front and a null
// pointer closes the array, while the count passed on leaves that null out. The pointers reach
// into the local strings, so they hold only until this function returns; a CommandLine that kept
// one of them would dangle.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "frachead");
    std::vector<char *> argv;
    // The reference matters: a copy would give a pointer to a string that dies at the end of each
    // pass. An empty argument still yields a valid pointer, to its terminating null.
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(args.size()), argv.data());
}

// The table names a kernel instead of holding its function, and command_lines turns the name into
// a LineKernel when it checks the row. kUnset stands for a line without --kernel, where the parser
// must leave a null kernel.
enum Kernel { kUnset, kExact, kFast };

// One command line and what the parser must make of it. The helpers below fill the first ten
// fields by position, so a field added or moved among them has to be changed in runs, refused and
// stops together. The fields after usage have default values, which are what the parser must
// report when their options are absent.
struct Case {
    std::vector<std::string> args;
    CommandLine::Action action;
    // 0 when the line gives no size; the accepted sizes start at 1, so the two cannot be confused.
    // The same holds for threads.
    uint16_t size;
    int threads;
    Kernel kernel;
    std::string directory, template_file;
    bool no_pdf;
    std::string error;  // the whole line of a refusal
    bool usage;         // the usage follows it
    bool single_sheet = false, from_tiles = false;
    // The name the parser reports, not the text typed: "letter" becomes "Letter", "297x210" is
    // recognised as "A4" whichever side comes first, and "200X250.5" becomes "200 x 250,5 mm",
    // with a decimal comma.
    std::string paper = "A4";
    double margin = 5, overlap = 0;
    bool clean_seams = false;
    // 0 when no width is given; the parser refuses an explicit 0, so it never stands for a
    // request.
    int preview_width = 0;
};

// An accepted line. Each default is the value of an option left out, so a row spells out just what
// its arguments change; the paper, the margin and the printed poster's choices keep the defaults
// of Case unless prints, papered or chooses sets them afterwards.
Case runs(std::vector<std::string> args, uint16_t size = 0, int threads = 0, Kernel kernel = kUnset,
          std::string directory = "", std::string template_file = "", bool no_pdf = false) {
    return {std::move(args), CommandLine::run, size, threads, kernel, directory, template_file, no_pdf, "", false};
}

// A run of the printed poster's options: the single sheet, from tiles.
Case prints(std::vector<std::string> args, uint16_t size, bool single_sheet, bool from_tiles) {
    // Starting from runs keeps the other expectations at their defaults, so the row also checks
    // that these options change nothing else.
    Case c = runs(std::move(args), size);
    c.single_sheet = single_sheet;
    c.from_tiles = from_tiles;
    return c;
}

// A run on other paper: its name, margin and strip.
Case papered(std::vector<std::string> args, std::string paper, double margin = 5, double overlap = 0,
             uint16_t size = 0) {
    // The size comes last among the parameters because few of these rows give one; it matters to
    // the sheet limit, as 90 x 80 mm paper is accepted with the size open but refused with -n 10.
    Case c = runs(std::move(args), size);
    c.paper = std::move(paper);
    c.margin = margin;
    c.overlap = overlap;
    return c;
}

// A run with the printed poster's choices: clean seams, the preview's width.
Case chooses(std::vector<std::string> args, bool clean_seams, int preview_width, uint16_t size = 0) {
    Case c = runs(std::move(args), size);
    c.clean_seams = clean_seams;
    c.preview_width = preview_width;
    return c;
}

// A refused line is checked by its action, its message and its usage flag alone. The zeros and
// empty strings here merely fill the positions and are not compared, so a row such as "--no-pdf -n
// 6 x" says nothing about the size or the flag read before the refusal.
Case refused(std::vector<std::string> args, std::string error, bool usage = false) {
    return {std::move(args), CommandLine::refuse, 0, 0, kUnset, "", "", false, std::move(error), usage};
}

// A line that ends in help or version. The empty error and the false usage flag are compared, so
// later arguments that would be refused on their own, such as "-n 0" after --help, must leave no
// message.
Case stops(std::vector<std::string> args, CommandLine::Action action) {
    return {std::move(args), action, 0, 0, kUnset, "", "", false, "", false};
}

// The rows run in this order, each parse after the one before: a parse
// after a refusal, or after one stopped by --help, starts afresh.
const std::vector<Case> kCases = {
    runs({}),
    runs({"-n", "3"}, 3),
    refused({"-n", "2abc"}, "-n '2abc' refusé : un nombre de 1 à 10 est attendu."),
    runs({"-n2"}, 2),
    runs({"--size=10"}, 10),
    runs({"--size", "07"}, 7),
    runs({"--siz", "4"}, 4),  // an unambiguous abbreviation
    runs({"-n", "2", "--size", "5"}, 5),
    refused({"--size=1.5"}, "--size '1.5' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", "3 x"}, "-n '3 x' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", " 3"}, "-n ' 3' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", "+2"}, "-n '+2' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", "-1"}, "-n '-1' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", "0"}, "-n '0' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", "11"}, "-n '11' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n", "99999999999999999999"}, "-n '99999999999999999999' refusé : un nombre de 1 à 10 est attendu."),
    refused({"--size="}, "--size '' refusé : un nombre de 1 à 10 est attendu."),
    refused({"-n"}, "L'option -n attend une valeur.", true),
    refused({"--size"}, "L'option --size attend une valeur.", true),
    runs({"-j", "4"}, 0, 4),
    runs({"--threads=1024"}, 0, 1024),
    refused({"-j", "1025"}, "-j '1025' refusé : un nombre de 1 à 1024 est attendu."),
    refused({"--threads", "4 "}, "--threads '4 ' refusé : un nombre de 1 à 1024 est attendu."),
    runs({"--kernel", "exact"}, 0, 0, kExact),
    runs({"--kernel=fast"}, 0, 0, kFast),
    refused({"--kernel", "Exact"}, "--kernel 'Exact' refusé : \"exact\" ou \"fast\" est attendu."),
    runs({"-C", "/tmp"}, 0, 0, kUnset, "/tmp"),
    refused({"--directory="}, "--directory '' refusé : un répertoire est attendu."),
    runs({"--template", "own.bmp"}, 0, 0, kUnset, "", "own.bmp"),
    refused({"--template="}, "--template '' refusé : un fichier est attendu."),
    runs({"--no-pdf"}, 0, 0, kUnset, "", "", true),
    runs({"-n2", "-j3", "--kernel=exact", "-C", "d", "--template", "t.bmp", "--no-pdf"}, 2, 3, kExact, "d", "t.bmp", true),
    refused({"--no-pdf", "-n", "6", "x"}, "Argument inattendu : 'x'", true),
    prints({"--single-sheet"}, 0, true, false),
    prints({"--from-tiles", "-n", "3"}, 3, false, true),
    prints({"-n2", "--from-tiles", "--single-sheet"}, 2, true, true),
    refused({"--from-tiles"}, "L'option --from-tiles demande la taille du poster : -n N."),
    refused({"--from-tiles", "-n", "2", "--no-pdf"}, "L'option --no-pdf exclut --from-tiles."),
    // --from-tiles computes nothing and writes no page: the kernel and the
    // template mean nothing there; the threads and the directory do.
    refused({"--from-tiles", "-n", "2", "--kern=exact"}, "L'option --kernel exclut --from-tiles."),
    refused({"--template", "t.bmp", "--from-tiles", "-n", "2", "--no-pdf"}, "L'option --template exclut --from-tiles."),
    [] {
        // The function is called on the spot to build one row: prints has no parameter for the
        // threads or the directory, so they are set on its result.
        Case c = prints({"--from-tiles", "-n2", "-j", "3", "-C", "d", "--single-sheet"}, 2, true, true);
        c.threads = 3;
        c.directory = "d";
        return c;
    }(),
    refused({"--no-pdf", "--single-sheet"}, "L'option --no-pdf exclut --single-sheet."),
    papered({"--paper", "letter"}, "Letter"),
    papered({"--paper=A3", "--margin", "6.5", "--overlap", "3"}, "A3", 6.5, 3),
    papered({"--paper", "297x210", "--overlap=0.25"}, "A4", 5, 0.25),
    papered({"--pap", "200X250.5", "--margin", "0"}, "200 x 250,5 mm", 0),
    papered({"--paper", "90x80"}, "90 x 80 mm"),  // the size still to be asked: the smallest fits
    papered({"-n", "10", "--paper", "100x80"}, "100 x 80 mm", 5, 0, 10),  // 957 sheets
    refused({"--paper", "b5"},
            "--paper 'b5' refusé : a4, a3, letter, legal, tabloid ou LxH en millimètres (210x297) est attendu."),
    refused({"--paper", "0x297"},
            "--paper '0x297' refusé : a4, a3, letter, legal, tabloid ou LxH en millimètres (210x297) est attendu."),
    refused({"--paper=210x"},
            "--paper '210x' refusé : a4, a3, letter, legal, tabloid ou LxH en millimètres (210x297) est attendu."),
    refused({"--margin", "-1"}, "--margin '-1' refusé : un nombre de millimètres (5, 2.5) est attendu."),
    refused({"--margin", "5,5"}, "--margin '5,5' refusé : un nombre de millimètres (5, 2.5) est attendu."),
    refused({"--overlap", "1e3"}, "--overlap '1e3' refusé : un nombre de millimètres (5, 2.5) est attendu."),
    refused({"--overlap="}, "--overlap '' refusé : un nombre de millimètres (5, 2.5) est attendu."),
    refused({"--margin", "150"},
            "Papier A4, marges de 150 mm, bande de collage de 0 mm : il ne reste pas de place pour le dessin."),
    refused({"--paper", "20x20"}, "Papier 20 x 20 mm, marges de 5 mm, bande de collage de 0 mm : le poster 1 × 1 y "
                                  "prendrait 1008 feuilles, plus de 1000."),
    refused({"-n", "10", "--paper", "90x80"}, "Papier 90 x 80 mm, marges de 5 mm, bande de collage de 0 mm : le "
                                              "poster 10 × 10 y prendrait 1073 feuilles, plus de 1000."),
    refused({"--no-pdf", "--overlap", "2"}, "L'option --no-pdf exclut --overlap."),
    refused({"--margin", "3", "--paper", "a3", "--no-pdf"}, "L'option --no-pdf exclut --paper."),  // the table's order
    chooses({"--clean-seams"}, true, 0),
    chooses({"--clean"}, true, 0),
    refused({"--clean-seams=yes"}, "L'option --clean-seams ne prend pas de valeur.", true),
    // The widths of -n's size: from n * 6656 / 255, rounded up, to n * 6656.
    chooses({"-n", "1", "--preview-width", "27"}, false, 27, 1),
    chooses({"-n", "1", "--preview-width=6656"}, false, 6656, 1),
    chooses({"-n", "10", "--preview-width", "66560", "--clean-seams"}, true, 66560, 10),
    chooses({"-n", "10", "--preview-width", "262"}, false, 262, 10),
    refused({"-n", "1", "--preview-width", "26"},
            "--preview-width 26 refusé : l'aperçu d'un poster 1 × 1 a de 27 à 6656 pixels de large."),
    refused({"-n", "1", "--preview-width", "6657"},
            "--preview-width 6657 refusé : l'aperçu d'un poster 1 × 1 a de 27 à 6656 pixels de large."),
    refused({"-n", "10", "--preview-width", "261"},
            "--preview-width 261 refusé : l'aperçu d'un poster 10 × 10 a de 262 à 66560 pixels de large."),
    // The size still to be asked: a width some size takes, checked again
    // once the size is known; one that none takes.
    chooses({"--preview-width", "27"}, false, 27),
    chooses({"--preview-width", "66560"}, false, 66560),
    refused({"--preview-width", "26"},
            "--preview-width 26 refusé : l'aperçu d'un poster 1 × 1 a de 27 à 6656 pixels de large."),
    refused({"--preview-width", "66561"},
            "--preview-width 66561 refusé : l'aperçu d'un poster 10 × 10 a de 262 à 66560 pixels de large."),
    refused({"--preview-width", "0"}, "--preview-width '0' refusé : un nombre de pixels est attendu."),
    refused({"--preview-width", "2e3"}, "--preview-width '2e3' refusé : un nombre de pixels est attendu."),
    refused({"--no-pdf", "--clean-seams"}, "L'option --no-pdf exclut --clean-seams."),
    refused({"--preview-width", "500", "--no-pdf"}, "L'option --no-pdf exclut --preview-width."),
    refused({"--", "-n", "2"}, "Argument inattendu : '-n'", true),
    refused({"2"}, "Argument inattendu : '2'", true),
    refused({"-x"}, "Option inconnue : -x", true),
    refused({"--frobnicate=2"}, "Option inconnue : --frobnicate", true),
    refused({"--t"}, "Option ambiguë : --t", true),
    refused({"--help=1"}, "L'option --help ne prend pas de valeur.", true),
    stops({"-h"}, CommandLine::help),
    stops({"--he"}, CommandLine::help),
    stops({"--version"}, CommandLine::version),
    // --help and --version act where they stand.
    stops({"--help", "--bogus", "-n", "0"}, CommandLine::help),
    stops({"--version", "--help"}, CommandLine::version),
    refused({"--bogus", "--help"}, "Option inconnue : --bogus", true),
    refused({"-n", "0", "--help"}, "-n '0' refusé : un nombre de 1 à 10 est attendu."),
    runs({"-n", "1"}, 1),
};

// The brackets show where each argument ends, which a plain join would hide: "-n" with "3 x" gives
// [-n][3 x], while three separate arguments give [-n][3][x]. An empty argument shows as [].
std::string joined(const std::vector<std::string> &args) {
    std::string s;
    for (const std::string &a : args) s += "[" + a + "]";
    return s;
}

// Checks every row in table order with one parse each, all in the same process, so state left by
// one parse would show up as a failure in a later row. The trace puts the arguments of the row in
// front of each failure.
TEST(options_test, command_lines) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(joined(c.args));
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.show_usage, c.usage);
        // The fields below describe a run, and rows that refuse or stop hold mere fillers there;
        // without this line those fillers would be compared with whatever the parser had read so
        // far.
        if (c.action != CommandLine::run) continue;
        EXPECT_EQ(line.size, c.size);
        EXPECT_EQ(line.threads, c.threads);
        // The null for kUnset is part of the contract with run_settings, which takes a null kernel
        // as not given and then looks at the environment variable.
        const LineKernel kernel = c.kernel == kExact ? exact_kernel() : c.kernel == kFast ? line_bits_guarded : nullptr;
        EXPECT_EQ(line.kernel, kernel);
        EXPECT_EQ(line.directory, c.directory);
        EXPECT_EQ(line.template_file, c.template_file);
        EXPECT_EQ(line.no_pdf, c.no_pdf);
        EXPECT_EQ(line.single_sheet, c.single_sheet);
        EXPECT_EQ(line.from_tiles, c.from_tiles);
        EXPECT_EQ(line.paper.name, c.paper);
        EXPECT_DOUBLE_EQ(line.paper.margin_mm, c.margin);
        EXPECT_DOUBLE_EQ(line.paper.overlap_mm, c.overlap);
        EXPECT_EQ(line.choices.clean_seams, c.clean_seams);
        EXPECT_EQ(line.choices.preview_width, c.preview_width);
    }
}

// Every accepted option of the table has a row above under one of its
// names; an option named ahead of its code is refused as unknown, under its
// long name and its letter.
TEST(options_test, the_table_and_the_parser_agree) {
    // Walks the option table itself, so an option added to it without a row in kCases fails here.
    for (int k = 0; k < kOptionCount; ++k) {
        const OptionSpec &o = kOptions[k];
        SCOPED_TRACE(o.long_name);
        const std::string long_name = std::string("--") + o.long_name;
        // Empty when the option has no short name. Both uses below test for that, since an empty
        // prefix would match every argument.
        const std::string letter = o.short_name ? std::string("-") + o.short_name : "";
        if (!o.accepted) {
            std::vector<std::string> args{long_name};
            // An option that takes a value gets one, so that the refusal can only be about the
            // name and not about a missing value. The expected message then holds the long name
            // without that value.
            if (o.argument) args.push_back("1");
            const CommandLine line = parse(args);
            EXPECT_EQ(line.action, CommandLine::refuse);
            EXPECT_EQ(line.error, "Option inconnue : " + long_name);
            if (!letter.empty()) {
                // The letter is given alone, and only the refusal is compared, not its message.
                EXPECT_EQ(parse({letter}).action, CommandLine::refuse);
            }
            continue;
        }
        bool tested = false;
        // Looks for an argument that starts with the option's long name or its letter, so
        // "--size=10" and "-n2" count as well as the separate forms. An abbreviation such as
        // "--siz" does not count, while refused rows do. The scan reads the table's arguments and
        // parses nothing.
        for (const Case &c : kCases)
            for (const std::string &a : c.args)
                tested |= a.rfind(long_name, 0) == 0 || (!letter.empty() && a.rfind(letter, 0) == 0);
        EXPECT_TRUE(tested) << "no row of options_test.command_lines gives " << long_name;
    }
}

// The range is 1 to 10 for each text. "0010" must give 10, so leading zeros are allowed and do not
// switch to octal, which would give 8. The longest text is 2 to the power 64 plus 1: arithmetic
// that wrapped at 64 bits would turn it into 1 and accept it.
TEST(options_test, whole_numbers) {
    const struct {
        const char *text;
        bool taken;
        long value;
    } cases[] = {
        {"1", true, 1},   {"10", true, 10}, {"0010", true, 10}, {"0", false, 0},  {"11", false, 0},
        {"", false, 0},   {" 4", false, 0}, {"4 ", false, 0},   {"+4", false, 0}, {"-4", false, 0},
        {"4\n", false, 0}, {"0x4", false, 0}, {"1e1", false, 0}, {"18446744073709551617", false, 0},
    };
    for (const auto &c : cases) {
        // A value outside the range that no accepted text can produce. Finding it unchanged after
        // a refusal shows that parse_whole_number writes its result only on success, so a caller
        // can keep a default in the variable.
        long value = -7;
        EXPECT_EQ(parse_whole_number(c.text, 1, 10, value), c.taken) << "'" << c.text << "'";
        EXPECT_EQ(value, c.taken ? c.value : -7) << "'" << c.text << "'";
    }
}

// While alive, the variable `name` holds `value` (unset for null).
class ScopedVariable {
public:
    // Copies the old value before changing the variable, because setenv and unsetenv may
    // invalidate the pointer that getenv returned. The name is kept as a pointer and read again by
    // the destructor, so it must outlive the object; the callers pass literals.
    ScopedVariable(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back the state found at construction, removing the variable if there was none, so that
    // one row's settings do not reach the next row or another test.
    ~ScopedVariable() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    // Tells a variable that was unset from one that was set to an empty string; old_ is empty in
    // both cases.
    bool had_ = false;
};

// What `body` writes on standard error.
std::string standard_error_of(const std::function<void()> &body) {
    // Text still buffered belongs to the earlier destination and must go out before descriptor 2
    // is redirected.
    std::fflush(stderr);
    std::FILE *scratch = std::tmpfile();
    // Redirecting the descriptor itself, and not the stream, also catches output that bypasses
    // stdio. The duplicate keeps the real standard error open while descriptor 2 points to the
    // scratch file.
    const int saved = dup(2);
    dup2(fileno(scratch), 2);
    body();
    // Flushed before the descriptor is restored, otherwise text still in the buffer would go to
    // the real standard error and be absent from the result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    // Descriptor 2 shared its file offset with the scratch file, so the offset now stands after
    // the text written; reading has to start from the beginning again.
    std::rewind(scratch);
    std::string text;
    char buf[512];
    // Appends by the count read, so the text may be longer than the buffer and may hold null
    // bytes. An empty file ends the loop at once and gives an empty string, which the settings
    // test takes as no warning.
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, scratch)) > 0;) text.append(buf, got);
    std::fclose(scratch);
    return text;
}

// The settings: an option wins over its variable, which is then not read
// (no warning); a variable that cannot be used is named in a warning and the
// default taken.  A number has no blank on either side: " 4" and "4 " alike.
TEST(options_test, settings_from_options_and_variables) {
    // The default thread count depends on the machine, so the expected values and the end of the
    // warning are built from the same call that reports it here. With 8 processors the warning
    // ends in "; 8 threads."
    const int cpus = available_cpus();
    const std::string threads_warning =
        "ignoré : un nombre de 1 à 1024 est attendu ; " + std::to_string(cpus) + " threads.\n";
    const struct {
        const char *threads_variable;
        const char *kernel_variable;
        // The options' values, threads first. 0 threads or a null kernel means not given: with {0,
        // line_bits_guarded} and the variable at "0", the variable is read, found outside 1 to
        // 1024, and warned about, whereas {5, ...} with "3" takes 5 without a word.
        GivenSettings given;
        int threads;
        LineKernel kernel;
        std::string warning;  // empty: none
        // In from_tiles mode the expected kernel stays line_bits_guarded even when the variable
        // says "exact", and the warning says that the variable is ignored. An empty variable
        // counts as unset in both modes and gives no warning.
        SettingsFor mode = SettingsFor::run;
    } cases[] = {
        {nullptr, nullptr, {}, cpus, line_bits_guarded, ""},
        {"", "", {}, cpus, line_bits_guarded, ""},
        {"3", "exact", {}, 3, exact_kernel(), ""},
        {"0004", "fast", {}, 4, line_bits_guarded, ""},
        {"3", "exact", {5, line_bits_guarded}, 5, line_bits_guarded, ""},
        {"lots", "slow", {2, exact_kernel()}, 2, exact_kernel(), ""},
        {" 4", nullptr, {}, cpus, line_bits_guarded, "FRACHEAD_THREADS= 4 " + threads_warning},
        {"4 ", nullptr, {}, cpus, line_bits_guarded, "FRACHEAD_THREADS=4  " + threads_warning},
        {"+4", nullptr, {}, cpus, line_bits_guarded, "FRACHEAD_THREADS=+4 " + threads_warning},
        {"1025", nullptr, {}, cpus, line_bits_guarded, "FRACHEAD_THREADS=1025 " + threads_warning},
        {"1024", nullptr, {}, 1024, line_bits_guarded, ""},
        {nullptr, "EXACT", {}, cpus, line_bits_guarded,
         "FRACHEAD_KERNEL=EXACT ignoré : \"exact\" ou \"fast\" est attendu.\n"},
        {"0", "exact", {0, line_bits_guarded}, cpus, line_bits_guarded, "FRACHEAD_THREADS=0 " + threads_warning},
        // --from-tiles takes the threads as a run does, and names the kernel's
        // variable as unused.
        {"3", "exact", {}, 3, line_bits_guarded, "FRACHEAD_KERNEL=exact ignoré : --from-tiles ne calcule rien.\n",
         SettingsFor::from_tiles},
        {nullptr, "", {2, nullptr}, 2, line_bits_guarded, "", SettingsFor::from_tiles},
        {"lots", nullptr, {}, cpus, line_bits_guarded, "FRACHEAD_THREADS=lots " + threads_warning,
         SettingsFor::from_tiles},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.threads_variable ? c.threads_variable : "(unset)") + " / " +
                     (c.kernel_variable ? c.kernel_variable : "(unset)"));
        // Both variables are set or removed for every row, so values from the environment the
        // tests were started in cannot influence the outcome. They are restored at the end of each
        // pass.
        ScopedVariable threads("FRACHEAD_THREADS", c.threads_variable);
        ScopedVariable kernel("FRACHEAD_KERNEL", c.kernel_variable);
        WalkOptions s;
        // The settings are stored from inside the captured call, so the warning and the values
        // checked below come from one and the same run. The comparison is exact: an empty
        // expectation fails on any output, and a second warning would fail too.
        EXPECT_EQ(standard_error_of([&] { s = run_settings(c.given, c.mode); }), c.warning);
        EXPECT_EQ(s.threads, c.threads);
        EXPECT_EQ(s.kernel, c.kernel);
    }
}

// The template's order: --template, then refhead.bmp here whatever it is,
// then the first installed one that is a regular file.
TEST(options_test, template_choice) {
    // The directory is declared before the change into it, so that on leaving the test the change
    // is undone first and the directory destroyed after it.
    TempDir dir;
    ChangeDir in(dir.path());
    write_file("own.bmp", "own");
    write_file("installed.bmp", "installed");
    ASSERT_EQ(mkdir("a directory", 0700), 0);
    // The usable template comes last on purpose: it can be chosen only if the missing path and the
    // directory before it are both passed over.
    const std::vector<std::string> installed{dir.file("missing.bmp"), dir.file("a directory"),
                                             dir.file("installed.bmp")};
    // Folds the path and the installed flag into one string, so each expectation below checks
    // both: a local file wrongly flagged as installed would carry the extra suffix and fail.
    auto chosen = [&](const std::string &given) {
        const TemplateChoice c = choose_template(given, installed);
        return c.path + (c.installed ? " (installed)" : "");
    };
    EXPECT_EQ(chosen(""), dir.file("installed.bmp") + " (installed)");
    EXPECT_EQ(chosen("own.bmp"), "own.bmp");
    EXPECT_EQ(chosen("missing.bmp"), "");  // never replaced by another one
    // The link points to nothing, so an existence test that follows links would report no file.
    // Choosing it all the same shows that the presence of the name decides, ahead of the usable
    // installed template.
    ASSERT_EQ(symlink("nowhere", "refhead.bmp"), 0);
    EXPECT_EQ(chosen(""), "refhead.bmp");  // refused when read, not passed over
    EXPECT_EQ(chosen("own.bmp"), "own.bmp");
    EXPECT_EQ(choose_template("", {dir.file("missing.bmp")}).path, "refhead.bmp");
    // Removed so that the last check gets as far as the installed list; with neither a local
    // template nor a regular file in that list, the path comes back empty.
    ASSERT_EQ(unlink("refhead.bmp"), 0);
    EXPECT_EQ(choose_template("", {dir.file("missing.bmp"), dir.file("a directory")}).path, "");
}

// The first installed template lies in share/frachead/ beside the bin/ of
// the running program (here the test's own directory), named without "..".
TEST(options_test, installed_template_beside_the_program) {
    // One byte is left spare and the length is taken from the return value, because readlink does
    // not terminate the text. The assertion that follows also stops the test on -1, before the
    // length is converted to an unsigned type.
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string parent(exe, static_cast<size_t>(n));
    // The first cut removes the program's name and the second its directory: "/b/tests/prog"
    // becomes "/b/tests" and then "/b".
    parent.erase(parent.rfind('/'));
    parent.erase(parent.rfind('/'));
    const std::vector<std::string> installed = installed_templates();
    // An assertion and not an expectation, since front and back on an empty vector are undefined.
    ASSERT_FALSE(installed.empty());
    EXPECT_EQ(installed.front(), parent + "/share/frachead/refhead.bmp");
    // 21 is the length of "/frachead/refhead.bmp", so just the end of the last candidate is
    // compared and the directory before it is left open. If the list holds a single entry, it is
    // the one already checked above.
    EXPECT_EQ(installed.back().substr(installed.back().size() - 21), "/frachead/refhead.bmp");
}

}  // namespace
