/*
 * Times the scalar solver on 4096 start points drawn with a fixed seed, dividing by the steps
 * taken rather than the points, since points may need different numbers of steps.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "solver/newton.h"

namespace {

// ns per Newton step, one start point at a time, on the poster's window.
void BM_converge(benchmark::State &state) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> re(-0.67f, -0.38f), im(-0.1f, 0.1f);
    std::vector<std::pair<float, float>> points(4096);
    for (auto &p : points) p = {re(gen), im(gen)};
    long steps = 0;
    for (auto _ : state) {
        for (const auto &p : points) {
            // Fresh copies keep the stored points unchanged for the next pass.
            float x = p.first, y = p.second;
            int16_t rac, n;
            converge(x, y, rac, n);
            steps += n;
            benchmark::DoNotOptimize(rac);
        }
    }
    state.counters["ns_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Billions of steps per second, inverted, give nanoseconds per step: 2e9 steps in 10 s are
    // 0.2, so 5 ns.
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(steps) * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_converge);

}  // namespace
