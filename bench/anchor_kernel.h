// The unguarded anchor: the guarded kernel's double step and root tests
// (solver/double_step.h) with nothing to prove, as fast as a plain vector
// renderer of this kind goes, to measure what the guarded kernel's proof
// costs.  Its bits are those of plain double arithmetic, which differ from
// the exact ones at some points; the program never uses it.
//
// Each path steps blocks of consecutive start points of a line in lanes of
// its width, as the guarded kernel does, until each point reaches a root
// (bit: the parity of its step count) or escapes (bit 1); after
// kGuardedStepLimit steps a point counts as escaped.
#pragma once

#include <cstdint>

#include "solver/guarded_kernel.h"
#include "solver/pixel_kernel.h"

// The anchor of a path that the program may take (guarded_kernel.h), of
// the same width and instruction set, found by the feature that path needs
// (each path the program may take needs its own); null for the paths kept
// for the tests, which have none.  It runs where the path does.
LineKernel unguarded_kernel(const GuardedPath &path);

// The anchor of the path the program takes on this processor, and that
// path's name.
LineKernel widest_unguarded_kernel();
const char *widest_unguarded_path();
