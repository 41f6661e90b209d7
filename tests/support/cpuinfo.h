// What /proc/cpuinfo lists of this processor's features: the tests' own
// reading, to hold the program's detection (platform/cpu_features.h) and
// its choices against.
#pragma once

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cpu_features.h"

// The flags of the first processor that /proc/cpuinfo lists.
inline std::set<std::string> cpuinfo_flags() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 5, "flags") != 0 || line.find(':') == std::string::npos) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    }
    return {};
}

// Whether /proc/cpuinfo lists every flag that stands for `feature`.
inline bool cpuinfo_has(CpuFeature feature) {
    static const std::set<std::string> flags = cpuinfo_flags();
    std::vector<std::string> shown;
    switch (feature) {
        case CpuFeature::kSse2:
            shown = {"sse2"};
            break;
        case CpuFeature::kAvx2Fma:
            shown = {"avx2", "fma"};
            break;
        case CpuFeature::kAvx512f:
            shown = {"avx512f"};
            break;
        case CpuFeature::kPopcnt:
            shown = {"popcnt"};
            break;
        case CpuFeature::kAvx512Bw:
            shown = {"avx512bw"};
            break;
        case CpuFeature::kAvx512Vpopcntdq:
            shown = {"avx512_vpopcntdq"};
            break;
    }
    for (const std::string &flag : shown)
        if (!flags.count(flag)) return false;
    return !shown.empty();
}
