// The processor's features as the program asks them, against what
// /proc/cpuinfo lists.
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/cpuinfo.h"

namespace {

// Walks the feature enumeration by number, holding cpu_has to the flags the kernel lists, while a
// set of the names seen catches two features sharing one.
TEST(cpu_features_test, answers_match_proc_cpuinfo) {
    ASSERT_FALSE(cpuinfo_flags().empty()) << "/proc/cpuinfo lists no flags";
    std::set<std::string> names;
    // The bound is an enumerator, so a feature numbered after it goes untested until the bound
    // moves.
    for (int k = 0; k <= static_cast<int>(CpuFeature::kAvx512Vpopcntdq); ++k) {
        const CpuFeature feature = static_cast<CpuFeature>(k);
        SCOPED_TRACE(cpu_feature_name(feature));
        EXPECT_EQ(cpu_has(feature), cpuinfo_has(feature));
        EXPECT_TRUE(names.insert(cpu_feature_name(feature)).second) << "a name used twice";
    }
    EXPECT_TRUE(cpu_has(CpuFeature::kSse2)) << "every x86-64 processor has SSE2";
}

}  // namespace
