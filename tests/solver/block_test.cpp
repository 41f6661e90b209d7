// The block loop of the double kernels (double_step.h, run_lanes) on a
// made-up step, for each way of holding a lane's running state: lanes that
// leave at given steps keep what they left with, lanes that never leave get
// the limit's value, and the return says which happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "solver/double_step.h"
#include "solver/vector_lanes.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // see vector_lanes.h

namespace {

constexpr int kLimit = 9;
constexpr double kAtLimit = 7.5;

// Lane k of the block (two vectors) leaves after leave_at[k] steps, or
// never (0); it leaves with 2 x its step count + that step's parity (`odd`
// on odd steps); a lane that goes on answers with a result below 0.
template <class L>
inline std::vector<double> run_made_up(const std::vector<int> &leave_at, double odd, bool &settled) {
    typedef typename L::D D;
    typedef typename L::M M;
    constexpr int V = 2;
    D res[V], leave[V], steps[V];
    for (int v = 0; v < V; ++v) {
        res[v] = D{} + kRunning;
        steps[v] = D{};
        for (int k = 0; k < L::W; ++k) leave[v][k] = leave_at[static_cast<size_t>(v * L::W + k)];
    }
    settled = run_lanes<L, V>(
        res, kLimit, kAtLimit,
        [&](int v, const D &parity) {
            steps[v] = steps[v] + 1.0;
            const M on = L::either(L::lt(steps[v], leave[v]), L::le(leave[v], D{}));
            return L::select(on, -steps[v], 2.0 * steps[v] + parity);
        },
        odd);
    std::vector<double> out;
    for (int v = 0; v < V; ++v)
        for (int k = 0; k < L::W; ++k) out.push_back(res[v][k]);
    return out;
}

template <class L>
void check_block_loop(const char *name) {
    SCOPED_TRACE(name);
    struct Case {
        std::vector<int> pattern;  // repeated over the block's lanes
        bool settled;
    };
    const Case cases[] = {
        {{1}, true},                 // all leave at once
        {{3, 1, 8, 2, 5, 4, 9}, true},  // the last one at the limit itself
        {{2, 0, 6}, false},          // some never leave
        {{0}, false},
    };
    for (const double odd : {1.0, 0.5}) {
        SCOPED_TRACE(odd);
        for (const Case &c : cases) {
            std::vector<int> leave_at;
            for (int k = 0; k < 2 * L::W; ++k)
                leave_at.push_back(c.pattern[static_cast<size_t>(k) % c.pattern.size()]);
            bool settled = !c.settled;
            const std::vector<double> got = run_made_up<L>(leave_at, odd, settled);
            EXPECT_EQ(settled, c.settled);
            for (size_t k = 0; k < got.size(); ++k) {
                const int at = leave_at[k];
                const double want = at == 0 ? kAtLimit : 2.0 * at + (at % 2 ? odd : 0.0);
                EXPECT_EQ(got[k], want) << "lane " << k << ", leaving after " << at;
            }
        }
    }
}

__attribute__((flatten)) void check_sse2() { check_block_loop<Sse2Lanes>("sse2: a mask"); }
__attribute__((target("avx2,fma"), flatten)) void check_avx2() { check_block_loop<Avx2Lanes>("avx2: the sign"); }
__attribute__((target("avx2,fma"), flatten)) void check_avx2_pairs() {
    check_block_loop<Avx2PairLanes>("avx2 pairs: a mask");
}
__attribute__((target("avx512f"), flatten)) void check_avx512() { check_block_loop<Avx512Lanes>("avx512: a mask"); }

TEST(block_test, lanes_leave_with_their_results) {
    static_assert(Avx2Lanes::kSignHeld && !Sse2Lanes::kSignHeld, "both ways are tested");
    struct Lanes {
        void (*check)();
        CpuFeature needs;
    };
    const Lanes lanes[] = {{check_sse2, CpuFeature::kSse2},
                           {check_avx2, CpuFeature::kAvx2Fma},
                           {check_avx2_pairs, CpuFeature::kAvx2Fma},
                           {check_avx512, CpuFeature::kAvx512f}};
    std::string missing;
    for (const Lanes &l : lanes) {
        if (cpu_has(l.needs))
            l.check();
        else if (missing.find(cpu_feature_name(l.needs)) == std::string::npos)
            missing += std::string(missing.empty() ? "" : ", ") + cpu_feature_name(l.needs);
    }
    if (!missing.empty()) GTEST_SKIP() << "this processor has no " << missing << ": those lanes did not run";
}

}  // namespace
