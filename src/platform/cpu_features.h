// The processor features that vector code may need, asked of the processor
// once.  Code built for a feature (a target attribute) may run only where
// cpu_has() says the processor has it; this is the one place that asks.
#pragma once

// In the order of the table in cpu_features.cpp.
enum class CpuFeature {
    kSse2,             // SSE2, which every x86-64 processor has
    kAvx2Fma,          // AVX2 with FMA3
    kAvx512f,          // the AVX-512 foundation
    kPopcnt,           // POPCNT
    kAvx512Bw,         // AVX-512 byte and word instructions
    kAvx512Vpopcntdq,  // AVX-512 population counts of doublewords and quadwords
};

// Whether this processor has `feature`; the answers are taken once and
// kept, so any thread may ask at any time.
bool cpu_has(CpuFeature feature);

// Its name, for messages ("AVX2 with FMA").
const char *cpu_feature_name(CpuFeature feature);
