/*
 * Times the tile code on pseudorandom bytes from fixed seeds, so every run sees the same input.
 * One benchmark filters a single row in memory again and again; the other copies a whole page of
 * rows from one temporary file into a new one each pass. Both report row bytes per second.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tile/bmp_header.h"
#include "tile/extrude.h"
#include "tile/tile_bitmap.h"

namespace {

constexpr int32_t kPageLX = 6656, kPageLY = 4584;
constexpr uint16_t kRowBytes = kPageLX / 8;

std::vector<uint8_t> random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(n);
    // ANDing two draws leaves a bit set only where both have it, about one bit in four.
    for (auto &b : bytes) b = static_cast<uint8_t>(gen() & gen());
    return bytes;
}

// Bytes of filtered rows per second, on page-wide rows.
void BM_extrude(benchmark::State &state) {
    std::vector<uint8_t> rows[3] = {random_bytes(kRowBytes, 1), random_bytes(kRowBytes, 2),
                                    random_bytes(kRowBytes, 3)};
    std::vector<uint8_t> out(kRowBytes);
    tree_lines ls{{rows[0].data(), rows[1].data(), rows[2].data()}, kRowBytes, 0};
    for (auto _ : state) {
        extrude(&ls, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        // The active row goes 0, 1, 2 and back to 0.
        ls.active = static_cast<uint16_t>((ls.active + 1) % 3);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRowBytes);
}
BENCHMARK(BM_extrude);

// The writer on a full page: job data file in, tile bitmap out, both real
// files in the temporary directory.
void BM_write_tile_bitmap(benchmark::State &state) {
    std::FILE *data = std::tmpfile();
    const auto header = poster_template_header();
    const auto bytes = random_bytes(static_cast<size_t>(kPageLY) * kRowBytes, 4);
    if (!data || std::fwrite(bytes.data(), 1, bytes.size(), data) != bytes.size()) {
        state.SkipWithError("cannot write the job");
        return;
    }
    for (auto _ : state) {
        // The job was just written, or read by the last pass, so the position must return to the
        // start.
        std::rewind(data);
        std::FILE *out = std::tmpfile();
        const TileBitmapResult r = write_tile_bitmap(data, header, kPageLX, kPageLY, out);
        // Closing inside the timed loop counts the last flush and catches a write that fails only
        // there.
        if (!out || r.rows != static_cast<uint32_t>(kPageLY) || std::fclose(out) != 0) {
            state.SkipWithError("the page was not written");
            break;
        }
    }
    std::fclose(data);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_write_tile_bitmap)->Unit(benchmark::kMillisecond);

}  // namespace
