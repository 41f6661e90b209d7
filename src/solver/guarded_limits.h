// The limits that the guarded kernel (guarded_kernel.h) keeps, which its
// bounds are derived under (guarded_bounds.h) and its tests hold it to.
#pragma once

// Steps after which a start point still running in double goes to the
// exact solver (the poster's pixels need fewer than 200).
constexpr int kGuardedStepLimit = 256;

// The fast bound's cap on the squared distance D2, and its reach: the
// largest squared modulus of an iterate it steps from.
constexpr double kGuardedFastCap = 0x1p-40;
constexpr double kGuardedFastReach = 0x1p29;
