// Recomputes tiles of the poster with the guarded kernel and with the exact
// kernel and compares every pixel bit.
//
//   frachead_verify [--sizes LIST] [--tiles LIST] [--every K] [--threads N]
//                   [--kernel guarded|avx2|portable] [--exact reference|interleaved]
//
// LIST is a comma-separated list of numbers and ranges ("1,3,7-10").  Sizes
// default to 1-10, tiles (numbers within a size) to all of them; --every K
// takes only every K-th line of each tile.  The exact kernel is the
// interleaved one when it is built, else the reference.  Prints one line per poster size
// (tiles, points, points handed to the exact solver, disagreements), the
// first disagreements found, and a total line.  Exit status 1 on any
// disagreement, 2 on a usage error.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "solver/guarded_kernel.h"
#include "solver/newton_lanes.h"
#include "solver/pixel_kernel.h"
#include "tile/plan.h"
#include "tile/tile_points.h"
#include "platform/cpus.h"

namespace {

constexpr int kShownDisagreements = 20;

struct Options {
    std::vector<int> sizes;
    std::vector<int> tiles;  // empty: all
    int every = 1;
    int threads = 0;
    LineKernel kernel = line_bits_guarded;
    const char *kernel_name = "guarded";
    LineKernel exact = line_bits_interleaved;
    const char *exact_name = "interleaved";
};

[[noreturn]] void usage(const char *why) {
    std::fprintf(stderr,
                 "frachead_verify: %s\n"
                 "usage: frachead_verify [--sizes LIST] [--tiles LIST] [--every K] [--threads N]"
                 " [--kernel guarded|avx2|portable] [--exact reference|interleaved]\n",
                 why);
    std::exit(2);
}

bool parse_int(const std::string &text, int &value) {
    if (text.empty()) return false;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < 0 || v > 1000000) return false;
    value = static_cast<int>(v);
    return true;
}

std::vector<int> parse_list(const char *text) {
    std::vector<int> out;
    std::string s(text);
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = std::min(s.find(',', start), s.size());
        const std::string item = s.substr(start, comma - start);
        const size_t dash = item.find('-');
        int lo, hi;
        if (dash == std::string::npos) {
            if (!parse_int(item, lo)) usage("bad list");
            hi = lo;
        } else if (!parse_int(item.substr(0, dash), lo) || !parse_int(item.substr(dash + 1), hi) || hi < lo) {
            usage("bad list");
        }
        for (int v = lo; v <= hi; ++v) out.push_back(v);
        start = comma + 1;
    }
    return out;
}

Options parse_options(int argc, char **argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (k + 1 >= argc) usage("missing value");
        const char *value = argv[++k];
        if (arg == "--sizes") {
            o.sizes = parse_list(value);
            for (int n : o.sizes)
                if (n < 1 || n > 10) usage("poster sizes are 1 to 10");
        } else if (arg == "--tiles") {
            o.tiles = parse_list(value);
        } else if (arg == "--every") {
            if (!parse_int(value, o.every) || o.every < 1) usage("bad --every");
        } else if (arg == "--threads") {
            if (!parse_int(value, o.threads) || o.threads < 1) usage("bad --threads");
        } else if (arg == "--kernel") {
            const std::string name = value;
            if (name == "guarded") {
                o.kernel = line_bits_guarded;
            } else if (name == "avx2") {
                if (!guarded_have_avx2()) usage("this processor has no AVX2");
                o.kernel = line_bits_guarded_avx2;
            } else if (name == "portable") {
                o.kernel = line_bits_guarded_portable;
            } else {
                usage("unknown kernel");
            }
            o.kernel_name = value;
        } else if (arg == "--exact") {
            const std::string name = value;
            if (name == "reference") {
                o.exact = line_bits_reference;
            } else if (name == "interleaved") {
                o.exact = line_bits_interleaved;
            } else {
                usage("unknown exact kernel");
            }
            o.exact_name = value;
        } else {
            usage("unknown option");
        }
    }
    if (o.sizes.empty())
        for (int n = 1; n <= 10; ++n) o.sizes.push_back(n);
    if (o.threads == 0) o.threads = available_cpus();
    return o;
}

// One tile's start points, as the walk reaches them.
struct TileLines {
    int number = 0;
    TilePoints points;
};

TileLines tile_lines(const Plan &plan, int i, int j) {
    const TileWindow tile = tile_window(plan, static_cast<uint16_t>(i), static_cast<uint16_t>(j));
    return {tile.number, tile_points(tile)};
}

struct Disagreement {
    int tile, line, column;
    float x, y;
    int fast, exact;
};

struct Totals {
    uint64_t points = 0, fallbacks = 0, disagreements = 0;
    std::vector<Disagreement> first;
};

// Every chosen line of every tile in `tiles`, spread over the threads.
Totals compare_tiles(const std::vector<TileLines> &tiles, const Options &o) {
    std::vector<std::pair<int, int>> jobs;  // tile, line
    for (int t = 0; t < static_cast<int>(tiles.size()); ++t)
        for (int line = 0; line < static_cast<int>(tiles[t].points.ys.size()); line += o.every) jobs.emplace_back(t, line);

    std::atomic<size_t> next{0};
    std::mutex merge;
    Totals totals;
    auto worker = [&] {
        Totals mine;
        std::vector<uint8_t> fast, exact;
        while (true) {
            const size_t job = next.fetch_add(1);
            if (job >= jobs.size()) break;
            const TileLines &tile = tiles[static_cast<size_t>(jobs[job].first)];
            const TilePoints &points = tile.points;
            const int line = jobs[job].second;
            const int count = static_cast<int>(points.xs.size());
            fast.assign(static_cast<size_t>(count), 2);
            exact.assign(static_cast<size_t>(count), 3);
            KernelStats stats;
            o.kernel(points.xs.data(), points.ys[static_cast<size_t>(line)], count, fast.data(), &stats);
            o.exact(points.xs.data(), points.ys[static_cast<size_t>(line)], count, exact.data(), nullptr);
            mine.points += static_cast<uint64_t>(count);
            mine.fallbacks += stats.fallbacks;
            for (int k = 0; k < count; ++k) {
                if (fast[static_cast<size_t>(k)] == exact[static_cast<size_t>(k)]) continue;
                ++mine.disagreements;
                if (mine.first.size() < kShownDisagreements)
                    mine.first.push_back({tile.number, line, k, points.xs[static_cast<size_t>(k)],
                                          points.ys[static_cast<size_t>(line)], fast[static_cast<size_t>(k)],
                                          exact[static_cast<size_t>(k)]});
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        totals.points += mine.points;
        totals.fallbacks += mine.fallbacks;
        totals.disagreements += mine.disagreements;
        for (const Disagreement &d : mine.first)
            if (totals.first.size() < kShownDisagreements) totals.first.push_back(d);
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < o.threads; ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();
    return totals;
}

double percent(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    std::printf("kernel %s against %s, %d threads%s\n", o.kernel_name, o.exact_name, o.threads,
                o.every > 1 ? (", every " + std::to_string(o.every) + "th line").c_str() : "");
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    Totals all;
    int all_tiles = 0;
    for (int n : o.sizes) {
        const auto size_start = std::chrono::steady_clock::now();
        const Plan plan = make_plan(static_cast<uint16_t>(n));
        std::vector<TileLines> tiles;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const int number = n * i + j;
                if (!o.tiles.empty() && std::find(o.tiles.begin(), o.tiles.end(), number) == o.tiles.end()) continue;
                tiles.push_back(tile_lines(plan, i, j));
            }
        if (tiles.empty()) continue;
        const Totals t = compare_tiles(tiles, o);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - size_start).count();
        std::printf("size %2d: %3zu tiles, %11" PRIu64 " points, %8" PRIu64 " to the exact solver (%.5f%%), %" PRIu64
                    " disagreements, %.1f s\n",
                    n, tiles.size(), t.points, t.fallbacks, percent(t.fallbacks, t.points), t.disagreements, seconds);
        for (const Disagreement &d : t.first)
            std::printf("  tile %03d line %4d column %4d: %a + %ai gives %d, exact %d\n", d.tile, d.line, d.column,
                        static_cast<double>(d.x), static_cast<double>(d.y), d.fast, d.exact);
        std::fflush(stdout);
        all_tiles += static_cast<int>(tiles.size());
        all.points += t.points;
        all.fallbacks += t.fallbacks;
        all.disagreements += t.disagreements;
    }
    if (all_tiles == 0) usage("no tile of these sizes has those numbers");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("total: %d tiles, %" PRIu64 " points, %" PRIu64 " to the exact solver (%.5f%%), %" PRIu64
                " disagreements, %.1f s\n",
                all_tiles, all.points, all.fallbacks, percent(all.fallbacks, all.points), all.disagreements, seconds);
    return all.disagreements == 0 ? 0 : 1;
}
