#include <benchmark/benchmark.h>

#include <unistd.h>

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
        ls.active = static_cast<uint16_t>((ls.active + 1) % 3);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRowBytes);
}
BENCHMARK(BM_extrude);

bool put(const std::string &path, const void *bytes, size_t n) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

// The whole writer on a full page: job data file in, tile bitmap out.
void BM_write_tile_bitmap(benchmark::State &state) {
    const char *base = std::getenv("TMPDIR");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/frachead-bench-XXXXXX";
    char old[4096];
    if (!mkdtemp(&dir[0]) || !getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const auto header = poster_template_header();
    const auto data = random_bytes(static_cast<size_t>(kPageLY) * kRowBytes, 4);
    if (!put("refhead.bmp", header.data(), header.size()) || !put("IMAGE.000", data.data(), data.size())) {
        state.SkipWithError("cannot write the job");
    } else {
        for (auto _ : state) {
            Image image;
            std::snprintf(image.name, sizeof image.name, "IMAGE.000");
            write_tile_bitmap(image, kPageLX, kPageLY);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    }
    for (const char *name : {"refhead.bmp", "IMAGE.000", "img000.bmp"}) std::remove(name);
    if (chdir(old) != 0 || rmdir(dir.c_str()) != 0) state.SkipWithError("temporary directory left behind");
}
BENCHMARK(BM_write_tile_bitmap)->Unit(benchmark::kMillisecond);

}  // namespace
