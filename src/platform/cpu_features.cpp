/*
 * Pairs each feature with a name and a probe in one table indexed by the enum's value. The first
 * cpu_has() runs the probes and keeps their answers for later calls; names are read without
 * probing.
 */
#include "platform/cpu_features.h"

namespace {

// Each feature's name and its question, in the order of CpuFeature
// (__builtin_cpu_supports takes only a literal).
struct Feature {
    const char *name;
    bool (*ask)();
};

const Feature kFeatures[] = {
    {"SSE2", [] { return __builtin_cpu_supports("sse2") != 0; }},
    {"AVX2 with FMA", [] { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }},
    {"AVX-512", [] { return __builtin_cpu_supports("avx512f") != 0; }},
    {"POPCNT", [] { return __builtin_cpu_supports("popcnt") != 0; }},
    {"AVX-512BW", [] { return __builtin_cpu_supports("avx512bw") != 0; }},
    {"AVX-512 VPOPCNTDQ", [] { return __builtin_cpu_supports("avx512vpopcntdq") != 0; }},
};
constexpr int kCount = sizeof kFeatures / sizeof kFeatures[0];
// Catches a missing or extra row, but not two rows swapped: that would give wrong answers
// silently.
static_assert(kCount == static_cast<int>(CpuFeature::kAvx512Vpopcntdq) + 1, "a row for each feature");

struct Answers {
    bool have[kCount];
    Answers() : have() {
        __builtin_cpu_init();
        for (int k = 0; k < kCount; ++k) have[k] = kFeatures[k].ask();
    }
};

}  // namespace

bool cpu_has(CpuFeature feature) {
    // Initialised once even when several threads ask first together; the others wait for it.
    static const Answers answers;
    return answers.have[static_cast<int>(feature)];
}

const char *cpu_feature_name(CpuFeature feature) { return kFeatures[static_cast<int>(feature)].name; }
