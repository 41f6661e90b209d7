// Recomputes tiles of the poster with paths of the guarded kernel and with
// the exact kernel and compares every pixel bit.
//
//   frachead_verify [--sizes LIST] [--tiles LIST] [--every K] [--threads N]
//                   [--kernel all|guarded|PATH[,...]] [--exact reference|interleaved]
//   frachead_verify --list
//
// LIST is a comma-separated list of numbers and ranges ("1,3,7-10").  Sizes
// default to 1-10, tiles (numbers within a size) to all of them; --every K
// takes only every K-th line of each tile.  --kernel names the paths to
// check, by default "all": every path this processor runs; "guarded" is the
// program's own choice among them.  --list prints the paths (the kernel's
// table, guarded_kernel.h): their names, their vectors, their arithmetic,
// whether the program may take them and whether this processor runs them;
// a path the processor lacks is refused.  Each line is computed once by the
// exact kernel (by default the interleaved one) and compared with every
// path.  Prints, for each poster size and for the total, the tiles and
// points and for each path the points it stepped again under its careful
// bound, those it handed to the exact solver and the disagreements, then
// the first disagreements found.  Exit status 1 on any disagreement, 2 on a
// usage error.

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

// A path to check: one of the kernel's, or its dispatching entry.
struct NamedKernel {
    const char *name;
    LineKernel kernel;
};

const char kDispatch[] = "guarded";

struct Options {
    std::vector<int> sizes;
    std::vector<int> tiles;  // empty: all
    int every = 1;
    int threads = 0;
    std::vector<NamedKernel> kernels;
    LineKernel exact = line_bits_interleaved;
    const char *exact_name = "interleaved";
};

[[noreturn]] void usage(const std::string &why) {
    std::fprintf(stderr,
                 "frachead_verify: %s\n"
                 "usage: frachead_verify [--sizes LIST] [--tiles LIST] [--every K] [--threads N]"
                 " [--kernel all|guarded|PATH[,...]] [--exact reference|interleaved]\n"
                 "       frachead_verify --list   (the paths)\n",
                 why.c_str());
    std::exit(2);
}

// The paths a --kernel value names; "all" is every path this processor
// runs (the dispatching entry is one of them already).
std::vector<NamedKernel> parse_kernels(const std::string &value) {
    std::vector<NamedKernel> out;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t comma = std::min(value.find(',', start), value.size());
        const std::string name = value.substr(start, comma - start);
        if (name == "all") {
            for (const GuardedPath &path : guarded_paths())
                if (path.runs()) out.push_back({path.name, path.entry});
        } else if (name == kDispatch) {
            out.push_back({kDispatch, line_bits_guarded});
        } else {
            const GuardedPath *path = find_guarded_path(name.c_str());
            if (!path) usage("unknown kernel '" + name + "' (frachead_verify --list names the paths)");
            if (!path->runs()) usage(std::string("this processor has no ") + cpu_feature_name(path->needs));
            out.push_back({path->name, path->entry});
        }
        start = comma + 1;
    }
    return out;
}

// The kernel's table, one path a line, and the path the program takes.
void list_paths() {
    std::printf("%-12s %-6s %-11s %-13s %s\n", "path", "lanes", "arithmetic", "taken by", "this processor");
    for (const GuardedPath &path : guarded_paths())
        std::printf("%-12s %-6d %-11s %-13s %s%s\n", path.name, path.lanes, path.fused ? "fused" : "unfused",
                    path.dispatched ? "the program" : "checks only", path.runs() ? "runs it" : "has no ",
                    path.runs() ? "" : cpu_feature_name(path.needs));
    std::printf("%-12s the path the program takes here: %s\n", kDispatch, guarded_path().name);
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
        if (arg == "--list") {
            list_paths();
            std::exit(0);
        }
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
            o.kernels = parse_kernels(value);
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
    if (o.kernels.empty()) o.kernels = parse_kernels("all");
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
    const char *kernel;
    int tile, line, column;
    float x, y;
    int fast, exact;
};

// What one path did over some lines.
struct PathTotals {
    uint64_t careful = 0, fallbacks = 0, disagreements = 0;
};

struct Totals {
    uint64_t points = 0;
    std::vector<PathTotals> paths;
    std::vector<Disagreement> first;

    explicit Totals(size_t kernels = 0) : paths(kernels) {}
    void add(const Totals &t) {
        points += t.points;
        for (size_t k = 0; k < paths.size(); ++k) {
            paths[k].careful += t.paths[k].careful;
            paths[k].fallbacks += t.paths[k].fallbacks;
            paths[k].disagreements += t.paths[k].disagreements;
        }
        for (const Disagreement &d : t.first)
            if (first.size() < kShownDisagreements) first.push_back(d);
    }
    uint64_t disagreements() const {
        uint64_t n = 0;
        for (const PathTotals &p : paths) n += p.disagreements;
        return n;
    }
};

// Every chosen line of every tile in `tiles`, spread over the threads.
Totals compare_tiles(const std::vector<TileLines> &tiles, const Options &o) {
    std::vector<std::pair<int, int>> jobs;  // tile, line
    for (int t = 0; t < static_cast<int>(tiles.size()); ++t)
        for (int line = 0; line < static_cast<int>(tiles[t].points.ys.size()); line += o.every) jobs.emplace_back(t, line);

    std::atomic<size_t> next{0};
    std::mutex merge;
    Totals totals(o.kernels.size());
    auto worker = [&] {
        Totals mine(o.kernels.size());
        std::vector<uint8_t> fast, exact;
        while (true) {
            const size_t job = next.fetch_add(1);
            if (job >= jobs.size()) break;
            const TileLines &tile = tiles[static_cast<size_t>(jobs[job].first)];
            const TilePoints &points = tile.points;
            const int line = jobs[job].second;
            const float y = points.ys[static_cast<size_t>(line)];
            const int count = static_cast<int>(points.xs.size());
            exact.assign(static_cast<size_t>(count), 3);
            o.exact(points.xs.data(), y, count, exact.data(), nullptr);
            mine.points += static_cast<uint64_t>(count);
            for (size_t k = 0; k < o.kernels.size(); ++k) {
                fast.assign(static_cast<size_t>(count), 2);
                KernelStats stats;
                o.kernels[k].kernel(points.xs.data(), y, count, fast.data(), &stats);
                mine.paths[k].careful += stats.careful;
                mine.paths[k].fallbacks += stats.fallbacks;
                for (int c = 0; c < count; ++c) {
                    if (fast[static_cast<size_t>(c)] == exact[static_cast<size_t>(c)]) continue;
                    ++mine.paths[k].disagreements;
                    if (mine.first.size() < kShownDisagreements)
                        mine.first.push_back({o.kernels[k].name, tile.number, line, c, points.xs[static_cast<size_t>(c)],
                                              y, fast[static_cast<size_t>(c)], exact[static_cast<size_t>(c)]});
                }
            }
        }
        std::lock_guard<std::mutex> lock(merge);
        totals.add(mine);
    };
    std::vector<std::thread> pool;
    for (int k = 0; k < o.threads; ++k) pool.emplace_back(worker);
    for (std::thread &t : pool) t.join();
    return totals;
}

double percent(uint64_t part, uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

void print_paths(const Options &o, const Totals &t) {
    for (size_t k = 0; k < o.kernels.size(); ++k) {
        const PathTotals &p = t.paths[k];
        std::printf("  %-10s %10" PRIu64 " to the careful bound (%.4f%%), %8" PRIu64 " to the exact solver (%.5f%%), %" PRIu64
                    " disagreements\n",
                    o.kernels[k].name, p.careful, percent(p.careful, t.points), p.fallbacks,
                    percent(p.fallbacks, t.points), p.disagreements);
    }
}

}  // namespace

int main(int argc, char **argv) {
    const Options o = parse_options(argc, argv);
    std::string names;
    for (const NamedKernel &k : o.kernels) names += (names.empty() ? "" : ", ") + std::string(k.name);
    std::printf("kernels %s against %s, %d threads%s\n", names.c_str(), o.exact_name, o.threads,
                o.every > 1 ? (", every " + std::to_string(o.every) + "th line").c_str() : "");
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    Totals all(o.kernels.size());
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
        std::printf("size %2d: %3zu tiles, %11" PRIu64 " points, %.1f s\n", n, tiles.size(), t.points, seconds);
        print_paths(o, t);
        for (const Disagreement &d : t.first)
            std::printf("  %s, tile %03d line %4d column %4d: %a + %ai gives %d, exact %d\n", d.kernel, d.tile, d.line,
                        d.column, static_cast<double>(d.x), static_cast<double>(d.y), d.fast, d.exact);
        std::fflush(stdout);
        all_tiles += static_cast<int>(tiles.size());
        all.add(t);
    }
    if (all_tiles == 0) usage("no tile of these sizes has those numbers");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("total: %d tiles, %" PRIu64 " points, %.1f s\n", all_tiles, all.points, seconds);
    print_paths(o, all);
    return all.disagreements() == 0 ? 0 : 1;
}
