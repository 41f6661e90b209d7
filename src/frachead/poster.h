// The whole run: the question, the plan, the clean-up, every tile, the
// closing messages.  Returns the exit status of a normal run.
#pragma once

int poster_main();
