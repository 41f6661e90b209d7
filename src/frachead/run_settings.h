// The run's settings from the environment.
//
//   FRACHEAD_THREADS  threads that compute the samples; default: the CPUs
//                     this process may run on.  1 gives the sequential walk.
//   FRACHEAD_KERNEL   "exact" computes every sample with the extended-
//                     precision solver; default "fast", the guarded double
//                     kernel, which hands every doubtful sample to the exact
//                     one and so gives the same bits.
//
// A value that cannot be used is reported in one line on standard error and
// the default is taken.
#pragma once

#include "solver/pixel_kernel.h"
#include "tile/tile_walk.h"

// The walk's settings from the environment: threads and kernel.
WalkOptions run_settings_from_environment();

// The exact kernel: the extended-precision solver on interleaved lanes.
LineKernel exact_kernel();
