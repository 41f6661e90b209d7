// The run's settings: threads and kernel, each from its option when the
// command line gives it, otherwise from its variable.
//
//   -j N, FRACHEAD_THREADS     threads that compute the samples, 1 to
//                              kMaxThreads; default: the CPUs this process
//                              may run on.  1 gives the sequential walk.
//   --kernel, FRACHEAD_KERNEL  "exact" computes every sample with the
//                              extended-precision solver; default "fast", the
//                              guarded double kernel, which hands every
//                              doubtful sample to the exact one and so gives
//                              the same bits.
//
// A number is decimal digits and nothing else (whole_number.h): " 4" and
// "4 " are both refused, the same for the option and the variable.  An option
// that cannot be used is refused by the command line; a variable that cannot
// be used is reported in one line on standard error, naming it, and the
// default is taken.  A variable is not read when its option is given.
//
// --from-tiles computes nothing: it takes the threads (they bound the
// workers that encode the pages), and FRACHEAD_KERNEL, when set, is named
// in one line on standard error as unused ("FRACHEAD_KERNEL=exact ignoré :
// --from-tiles ne calcule rien."); the command line refuses --kernel there.
#pragma once

#include "solver/pixel_kernel.h"
#include "tile/tile_walk.h"

constexpr long kMaxThreads = 1024;

// What the command line gave; a field left as it is comes from the
// environment.
struct GivenSettings {
    int threads = 0;              // 0: not given
    LineKernel kernel = nullptr;  // null: not given
};

// Which mode the settings are for.
enum class SettingsFor { run, from_tiles };

// The walk's settings: threads and kernel (the kernel left as it is for
// --from-tiles).
WalkOptions run_settings(const GivenSettings &given = {}, SettingsFor mode = SettingsFor::run);

// The threads of `text` (1 to kMaxThreads); false leaves `threads` alone.
bool threads_from_text(const char *text, int &threads);

// The kernel named `name` ("exact" or "fast"); false leaves `kernel` alone.
bool kernel_from_name(const char *name, LineKernel &kernel);

// The exact kernel: the extended-precision solver on interleaved lanes.
LineKernel exact_kernel();
