#include <benchmark/benchmark.h>

#include <vector>

#include "solver/guarded_kernel.h"
#include "solver/pixel_kernel.h"
#include "solver/newton_lanes.h"
#include "tile/plan.h"
#include "tile/tile_points.h"

namespace {

// Lines spread evenly over one tile of a poster: the real parts shared by
// every line, and the imaginary part of each chosen line.
struct BenchLines {
    std::vector<float> xs, ys;
};

BenchLines bench_lines(uint16_t size, uint16_t i, uint16_t j, int lines) {
    TilePoints points = tile_points(tile_window(make_plan(size), i, j));
    BenchLines b;
    b.xs = std::move(points.xs);
    const int every = static_cast<int>(points.ys.size()) / lines;
    for (int k = 0; k < lines; ++k) b.ys.push_back(points.ys[static_cast<size_t>(k * every)]);
    return b;
}

// ns per pixel of one kernel on one thread, and the share of start points
// that went to the exact solver.  Arguments: poster size, tile column, row.
void run_kernel(benchmark::State &state, LineKernel kernel) {
    const BenchLines b = bench_lines(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)),
                                     static_cast<uint16_t>(state.range(2)), 24);
    const int count = static_cast<int>(b.xs.size());
    std::vector<uint8_t> bits(b.xs.size());
    KernelStats stats;
    for (auto _ : state) {
        for (float y : b.ys) {
            kernel(b.xs.data(), y, count, bits.data(), &stats);
            benchmark::DoNotOptimize(bits.data());
        }
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(stats.points) * 1e-9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["fallback_pct"] =
        stats.points ? 100.0 * static_cast<double>(stats.fallbacks) / static_cast<double>(stats.points) : 0.0;
}

void BM_guarded_avx2(benchmark::State &state) {
    if (!guarded_have_avx2()) {
        state.SkipWithError("no AVX2 on this processor");
        return;
    }
    run_kernel(state, line_bits_guarded_avx2);
}
void BM_guarded_portable(benchmark::State &state) { run_kernel(state, line_bits_guarded_portable); }
void BM_exact_reference(benchmark::State &state) { run_kernel(state, line_bits_reference); }
void BM_exact_interleaved(benchmark::State &state) { run_kernel(state, line_bits_interleaved); }

// Poster size 1 tile 000, size 2 tile 001 (its lowest lines along the
// real axis), size 10 tile 055 (near the centre).
void tiles(benchmark::internal::Benchmark *b) {
    b->Args({1, 0, 0})->Args({2, 0, 1})->Args({10, 5, 5})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_guarded_avx2)->Apply(tiles);
BENCHMARK(BM_guarded_portable)->Apply(tiles);
BENCHMARK(BM_exact_reference)->Apply(tiles);
BENCHMARK(BM_exact_interleaved)->Apply(tiles);

}  // namespace
