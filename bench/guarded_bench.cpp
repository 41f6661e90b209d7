// ns per pixel of each kernel on one thread, on lines spread over one tile
// of a poster.  Each guarded path runs beside the unguarded anchor of its
// width (anchor_kernel.h: the same step and tests, nothing proved), the two
// taking turns line by line, so that a change in the machine's load reaches
// both; `over_unguarded` is the median over the iterations of the ratio of
// their times, which a burst of load on a shared machine moves less than a
// ratio of sums.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "anchor_kernel.h"
#include "platform/cpu_features.h"
#include "solver/guarded_kernel.h"
#include "solver/newton_lanes.h"
#include "solver/pixel_kernel.h"
#include "tile/plan.h"
#include "tile/tile_points.h"

namespace {

// Lines spread evenly over one tile of a poster: the real parts shared by
// every line, and the imaginary part of each chosen line.
struct BenchLines {
    std::vector<float> xs, ys;
};

BenchLines bench_lines(benchmark::State &state) {
    TilePoints points = tile_points(tile_window(make_plan(static_cast<uint16_t>(state.range(0))),
                                                static_cast<uint16_t>(state.range(1)),
                                                static_cast<uint16_t>(state.range(2))));
    constexpr int kLines = 24;
    BenchLines b;
    b.xs = std::move(points.xs);
    const int every = static_cast<int>(points.ys.size()) / kLines;
    for (int k = 0; k < kLines; ++k) b.ys.push_back(points.ys[static_cast<size_t>(k * every)]);
    return b;
}

// One line through `kernel`; the seconds it took.
double run_line(const BenchLines &b, float y, LineKernel kernel, std::vector<uint8_t> &bits, KernelStats *stats) {
    const auto start = std::chrono::steady_clock::now();
    kernel(b.xs.data(), y, static_cast<int>(b.xs.size()), bits.data(), stats);
    benchmark::DoNotOptimize(bits.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every line once through `kernel`; the seconds it took.
double run_lines(const BenchLines &b, LineKernel kernel, std::vector<uint8_t> &bits, KernelStats *stats) {
    double seconds = 0;
    for (float y : b.ys) seconds += run_line(b, y, kernel, bits, stats);
    return seconds;
}

void set_shares(benchmark::State &state, const KernelStats &stats) {
    const double points = stats.points ? static_cast<double>(stats.points) : 1.0;
    state.counters["careful_pct"] = 100.0 * static_cast<double>(stats.careful) / points;
    state.counters["fallback_pct"] = 100.0 * static_cast<double>(stats.fallbacks) / points;
}

// Arguments: poster size, tile column, row.
void run_pair(benchmark::State &state, const GuardedPath &path, LineKernel unguarded) {
    if (!path.runs()) {
        state.SkipWithError((std::string("no ") + cpu_feature_name(path.needs) + " on this processor").c_str());
        return;
    }
    const LineKernel guarded = path.entry;
    const BenchLines b = bench_lines(state);
    std::vector<uint8_t> bits(b.xs.size());
    KernelStats stats;
    double guarded_s = 0, unguarded_s = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        double g = 0, u = 0;
        for (float y : b.ys) {
            g += run_line(b, y, guarded, bits, &stats);
            u += run_line(b, y, unguarded, bits, nullptr);
        }
        guarded_s += g;
        unguarded_s += u;
        ratios.push_back(g / u);
        state.SetIterationTime(g);
    }
    const double pixels = static_cast<double>(state.iterations()) * static_cast<double>(b.xs.size() * b.ys.size());
    state.counters["ns_per_pixel"] = 1e9 * guarded_s / pixels;
    state.counters["unguarded_ns_per_pixel"] = 1e9 * unguarded_s / pixels;
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    state.counters["over_unguarded"] = ratios[ratios.size() / 2];
    set_shares(state, stats);
}

// The exact kernels alone.
void run_exact(benchmark::State &state, LineKernel kernel) {
    const BenchLines b = bench_lines(state);
    std::vector<uint8_t> bits(b.xs.size());
    KernelStats stats;
    for (auto _ : state) state.SetIterationTime(run_lines(b, kernel, bits, &stats));
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(stats.points) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_exact_reference(benchmark::State &state) { run_exact(state, line_bits_reference); }
void BM_exact_interleaved(benchmark::State &state) { run_exact(state, line_bits_interleaved); }

// Poster size 1 tile 000, size 2 tile 001 (its lowest lines along the
// real axis), size 10 tile 055 (near the centre).
void tiles(benchmark::internal::Benchmark *b) {
    b->Args({1, 0, 0})->Args({2, 0, 1})->Args({10, 5, 5})->UseManualTime()->Unit(benchmark::kMillisecond);
}
// BM_guarded_ and the name of each path that the program may take (those
// kept for the tests have no anchor).
const bool kGuardedRegistered = [] {
    for (const GuardedPath &path : guarded_paths()) {
        const LineKernel unguarded = unguarded_kernel(path);
        if (!unguarded) continue;
        tiles(benchmark::RegisterBenchmark((std::string("BM_guarded_") + path.name).c_str(),
                                           [&path, unguarded](benchmark::State &state) { run_pair(state, path, unguarded); }));
    }
    return true;
}();
BENCHMARK(BM_exact_reference)->Apply(tiles);
BENCHMARK(BM_exact_interleaved)->Apply(tiles);

}  // namespace
