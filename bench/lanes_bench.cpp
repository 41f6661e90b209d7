// ns per Newton step of the exact solver: one start point at a time through
// `converge`, and interleaved on 1 to kMaxNewtonLanes lanes, on one thread
// and on every CPU this process may use.  The start points are lines of
// tile 000 of the one-page poster, which covers the whole poster window.
//
// Counters: ns_per_step is the wall time of one Newton step on one thread
// (what a lane count buys a core); Msteps_per_s is the throughput of all
// threads together.
#include <benchmark/benchmark.h>

#include <vector>

#include "solver/newton.h"
#include "solver/newton_lanes.h"
#include "solver/pixel_kernel.h"
#include "tile/plan.h"
#include "tile/tile_points.h"
#include "platform/cpus.h"

namespace {

constexpr int kLines = 8;  // spread evenly over the tile's height

struct PosterLines {
    int width = 0;
    std::vector<float> xs;  // one line's real parts, shared by every line
    float ys[kLines] = {};
    long steps = 0;         // Newton steps of all kLines lines
};

const PosterLines &poster_lines() {
    static const PosterLines lines = [] {
        PosterLines p;
        TilePoints points = tile_points(tile_window(make_plan(1), 0, 0));
        p.width = static_cast<int>(points.xs.size());
        p.xs = std::move(points.xs);
        const int every = static_cast<int>(points.ys.size()) / kLines;
        for (int k = 0; k < kLines; ++k) p.ys[k] = points.ys[static_cast<size_t>(k * every + every / 2)];
        for (float ly : p.ys) {
            for (float x : p.xs) {
                float xx = x, yy = ly;
                int16_t rac, n;
                converge(xx, yy, rac, n);
                p.steps += n;
            }
        }
        return p;
    }();
    return lines;
}


template <class Kernel>
void run_lines(benchmark::State &state, Kernel kernel) {
    const PosterLines &p = poster_lines();
    std::vector<uint8_t> bits(static_cast<size_t>(p.width));
    for (auto _ : state) {
        for (float y : p.ys) kernel(p.xs.data(), y, p.width, bits.data());
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    const double steps = static_cast<double>(p.steps) * static_cast<double>(state.iterations());
    state.counters["ns_per_step"] = benchmark::Counter(
        steps * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert | benchmark::Counter::kAvgThreads);
    state.counters["Msteps_per_s"] = benchmark::Counter(steps * 1e-6, benchmark::Counter::kIsRate);
}

void BM_one_at_a_time(benchmark::State &state) {
    run_lines(state, [](const float *xs, float y, int count, uint8_t *bits) {
        line_bits_reference(xs, y, count, bits, nullptr);
    });
}

void BM_interleaved(benchmark::State &state) {
    const int lanes = static_cast<int>(state.range(0));
    run_lines(state, [lanes](const float *xs, float y, int count, uint8_t *bits) {
        line_bits_lanes(lanes, xs, y, count, bits, nullptr);
    });
}

void BM_line_bits_interleaved(benchmark::State &state) {
    run_lines(state, [](const float *xs, float y, int count, uint8_t *bits) {
        line_bits_interleaved(xs, y, count, bits, nullptr);
    });
}

BENCHMARK(BM_one_at_a_time)->Threads(1)->Threads(available_cpus())->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_interleaved)
    ->ArgName("lanes")
    ->DenseRange(1, kMaxNewtonLanes)
    ->Threads(1)
    ->Threads(available_cpus())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_line_bits_interleaved)->Threads(1)->Threads(available_cpus())->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
