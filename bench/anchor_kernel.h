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

#include "solver/pixel_kernel.h"

void line_bits_unguarded_avx512(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);
void line_bits_unguarded_avx2(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);
void line_bits_unguarded_sse2(const float *xs, float y, int count, uint8_t *bits, KernelStats *stats);

// The widest of them that this processor runs, and its name ("avx512",
// "avx2", "sse2").
LineKernel widest_unguarded_kernel();
const char *widest_unguarded_path();
