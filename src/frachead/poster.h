// The whole run: the command line, the question, the plan, the clean-up,
// every tile, the closing messages.  Returns the exit status of a run that
// ends normally (run_setup.h).
#pragma once

int poster_main(int argc, char **argv);
