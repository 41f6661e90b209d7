// The command line.  With no option the program is the interactive one: it
// asks the poster size.  Options are read with getopt_long: long names may
// be shortened while they stay unambiguous, "--size=2" and "--size 2" are
// the same, "-n2" and "-n 2" too, options may come in any order, a later
// one replaces an earlier one, and "--" ends them.  --help and --version act
// where they stand: what comes after them is not read.
//
// A value that cannot be used (a number that is not whole or out of range, a
// kernel that does not exist) is refused in one line naming the option and
// the value; anything else (an unknown or ambiguous option, a missing or
// unexpected value, an argument that is no option) in one line followed by
// the usage.  So is an option that means nothing beside another: with
// --from-tiles, each whose `from_tiles` is false ("L'option --kernel exclut
// --from-tiles."), and with --no-pdf, every option of the printed poster
// ("L'option --no-pdf exclut --paper.").  So is a paper that leaves no room
// for a picture or makes too many sheets (frachead/poster_print.h): for -n's
// size, or without -n for the smallest, the size asked being checked once it
// is known; and a preview's width out of the range of -n's size, or without
// -n of every size, the size asked being checked once it is known.  All end the run with kExitUsage, before anything is done.
#pragma once

#include <cstdint>
#include <string>

#include "print/paper.h"
#include "print/poster_layout.h"
#include "solver/pixel_kernel.h"

enum class OptionId {
    size, threads, kernel, directory, template_file, no_pdf, single_sheet, from_tiles, paper, margin, overlap,
    clean_seams, preview_width, help, version
};

// One option as the parser, --help, the manual page and the tests know it.
struct OptionSpec {
    OptionId id;
    char short_name;       // 0: none
    const char *long_name;
    const char *argument;  // the value's name in the usage; null: takes none
    const char *help;      // its text in the usage
    // False for an option named and documented ahead of the code that does
    // it: the parser refuses it as unknown, --help leaves it out, and the
    // manual page holds it only in a comment.  Turned on with its code.
    bool accepted;
    // Whether the option means something with --from-tiles, which computes
    // nothing; one that does not is refused there.  Every option means
    // something in a run.
    bool from_tiles;
};

// Every option, in the order of the usage.
extern const OptionSpec kOptions[];
extern const int kOptionCount;

struct CommandLine {
    enum Action { run, help, version, refuse };
    Action action = run;

    uint16_t size = 0;            // -n; 0: the question asks it
    int threads = 0;              // -j; 0: FRACHEAD_THREADS or every CPU
    LineKernel kernel = nullptr;  // --kernel; null: FRACHEAD_KERNEL or fast
    std::string directory;        // -C; empty: stay
    std::string template_file;    // --template; empty: refhead.bmp here, else the installed one
    bool no_pdf = false;          // --no-pdf: no printed poster (neither poster.pdf nor poster.png)
    bool single_sheet = false;    // --single-sheet: poster-grand-format.pdf too, the poster on one page
    bool from_tiles = false;      // --from-tiles: the printed poster from the tiles there, -n's size
    Paper paper;                  // --paper, --margin, --overlap: the sheets of the printed poster
    PrintChoices choices;         // --clean-seams, --preview-width

    // A refusal: its one line, and whether the usage follows it.
    std::string error;
    bool show_usage = false;
};

// Reads argv[1..argc-1].  getopt_long may reorder argv (options first).
CommandLine parse_command_line(int argc, char **argv);
