// The anchor's whole poster: every pixel bit of an n x n poster - the
// program's own start points, tile after tile, line after line - with the
// widest unguarded kernel (anchor_kernel.h) on every thread, packed eight to
// a byte into memory; no proof, no files.  What an inexact vector renderer
// of this kind needs for the poster, to set the program's time against.
//
//   poster_anchor SIZE [THREADS]
//
// Prints one line: the size, the path, the threads, the wall time in
// seconds, the pixels and how many bits are set.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "anchor_kernel.h"
#include "platform/cpus.h"
#include "tile/plan.h"
#include "tile/tile_points.h"

namespace {

struct Tile {
    TilePoints points;
    int row_bytes = 0;
    std::vector<uint8_t> bits;  // packed rows, bit 7 first
};

void pack(const uint8_t *one_per_sample, int count, uint8_t *packed) {
    for (int k = 0; k < count; k += 8) {
        uint8_t byte = 0;
        for (int b = 0; b < 8 && k + b < count; ++b) byte = static_cast<uint8_t>(byte | one_per_sample[k + b] << (7 - b));
        packed[k / 8] = byte;
    }
}

}  // namespace

int main(int argc, char **argv) {
    const int size = argc > 1 ? std::atoi(argv[1]) : 2;
    const int threads = argc > 2 ? std::atoi(argv[2]) : available_cpus();
    if (size < 1 || size > 10 || threads < 1) {
        std::fprintf(stderr, "usage: %s SIZE [THREADS]  (SIZE 1 to 10)\n", argv[0]);
        return 2;
    }
    const LineKernel kernel = widest_unguarded_kernel();
    const auto start = std::chrono::steady_clock::now();

    const Plan plan = make_plan(static_cast<uint16_t>(size));
    std::vector<Tile> tiles(static_cast<size_t>(size * size));
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) {
            Tile &t = tiles[static_cast<size_t>(size * i + j)];
            t.points = tile_points(tile_window(plan, static_cast<uint16_t>(i), static_cast<uint16_t>(j)));
            t.row_bytes = static_cast<int>((t.points.xs.size() + 7) / 8);
            t.bits.resize(static_cast<size_t>(t.row_bytes) * t.points.ys.size());
        }
    // Lines in the program's order: tile after tile, top line first.
    std::vector<std::pair<int, int>> lines;
    for (size_t t = 0; t < tiles.size(); ++t)
        for (size_t line = 0; line < tiles[t].points.ys.size(); ++line)
            lines.emplace_back(static_cast<int>(t), static_cast<int>(line));

    std::atomic<size_t> next{0};
    std::atomic<uint64_t> set{0};
    auto worker = [&] {
        std::vector<uint8_t> one_per_sample;
        uint64_t mine = 0;
        for (size_t job = next++; job < lines.size(); job = next++) {
            Tile &t = tiles[static_cast<size_t>(lines[job].first)];
            const int line = lines[job].second;
            const int count = static_cast<int>(t.points.xs.size());
            one_per_sample.resize(static_cast<size_t>(count));
            kernel(t.points.xs.data(), t.points.ys[static_cast<size_t>(line)], count, one_per_sample.data(), nullptr);
            pack(one_per_sample.data(), count, t.bits.data() + static_cast<size_t>(line) * t.row_bytes);
            for (int k = 0; k < count; ++k) mine += one_per_sample[static_cast<size_t>(k)];
        }
        set += mine;
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint64_t pixels = 0;
    for (const Tile &t : tiles) pixels += t.points.xs.size() * t.points.ys.size();
    std::printf("size %d, %s, %d threads: %.3f s, %llu pixels, %llu set\n", size, widest_unguarded_path(), threads,
                seconds, static_cast<unsigned long long>(pixels), static_cast<unsigned long long>(set.load()));
    return 0;
}
