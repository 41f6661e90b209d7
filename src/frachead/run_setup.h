// The start of a run, from the command line to the first tile: --help and
// --version, a refused command line, -C, the settings, the poster size (from
// -n, or asked), and the template.
#pragma once

#include <cstdint>
#include <string>

#include "frachead/options.h"
#include "tile/tile_walk.h"

struct RunSetup {
    CommandLine command_line;  // the options as given (--no-pdf and --from-tiles among them)
    WalkOptions walk;
    uint16_t size = 0;          // 1 to 10
    std::string template_path;  // the BMP template the pages take their header from
};

// Returned by set_up_run when the run goes on to its tiles.
constexpr int kRunGoesOn = -1;

// Reads the command line and prepares the run.  Returns kRunGoesOn, or the
// exit status of a run that ends here: 0 after --help or --version,
// kExitUsage after a refused command line (one line on standard error, and
// the usage when the line is not a refused value) or a -C directory that
// cannot be entered.  A failure later on (no answer, no template) ends the
// program from here.
int set_up_run(int argc, char **argv, RunSetup &run);
