// The Group 4 coder on real pages, beside libtiff's encoder: the built
// program makes the tiles of each poster size (without its PDF), then up to
// four of its pages are coded over and over.
//
// One thread: libtiff's encoder and encode_g4 taking turns page by page, the
// median over the rounds of each one's milliseconds a page, and their ratio.
// Then a page split into as many bands as threads, the bands coded at once
// on that many threads (started for each page) and joined: milliseconds a
// page, wall time, and of that the join alone.  Every result is checked
// against libtiff's bytes.
//
//   g4_bench PROGRAM TEMPLATE WORKDIR [SIZE...]      (default sizes 1 2 10)
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "g4_reference.h"
#include "print/g4_encode.h"
#include "print/poster_layout.h"
#include "print/tile_bitmaps.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; with 7 rounds the
// result is element 3, the middle one.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr int kRounds = 7;

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM TEMPLATE WORKDIR [SIZE...]\n", argv[0]);
        return 2;
    }
    // The shell would look up a name without a slash in PATH; the absolute path makes it run
    // exactly the file named.
    char *absolute = realpath(argv[1], nullptr);
    if (!absolute) {
        std::perror(argv[1]);
        return 2;
    }
    const std::string program = absolute, templ = slurp(argv[2]), work = argv[3];
    std::free(absolute);
    std::vector<int> sizes;
    for (int k = 4; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
    if (sizes.empty()) sizes = {1, 2, 10};
    mkdir(work.c_str(), 0755);
    // hardware_concurrency may return 0 when the count is unknown, which the max turns into 1.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<int> thread_counts = {2, 4, 8};
    // Added only above 8, so no count appears twice; 2, 4 and 8 run even on a machine with fewer
    // cores.
    if (cores > 8) thread_counts.push_back(static_cast<int>(cores));

    std::printf("Group 4 on real pages (%u cores; one thread unless said, median of %d rounds taking turns)\n", cores,
                kRounds);
    // Counts failed program runs and every output that differs from libtiff's, in any round; one
    // is enough for exit status 1.
    int failures = 0;
    for (const int n : sizes) {
        const std::string dir = work + "/" + std::to_string(n);
        mkdir(dir.c_str(), 0755);
        // The temporary stream closes at the end of this statement, so the template is fully
        // written before the program starts.
        std::ofstream(dir + "/refhead.bmp", std::ios::binary) << templ;
        const std::string command = "'" + program + "' -n " + std::to_string(n) + " --no-pdf -C '" + dir + "' > /dev/null";
        if (std::system(command.c_str()) != 0) {
            std::printf("%2d x %-2d the program failed\n", n, n);
            ++failures;
            continue;
        }
        const PosterLayout layout = poster_layout(n, 6656, 4584, 600, 297, 210, 7.657, 8.0);
        const TileBitmaps tiles(dir, layout);
        std::vector<TilePicture> pages;
        std::vector<std::vector<uint8_t>> wanted;
        const int count = std::min(4, n * n);
        for (int k = 0; k < count; ++k) {
            TilePicture picture;
            std::string message;
            // Spreads the chosen pages over the poster: for n = 10 the four are 0, 25, 50 and 75,
            // for n = 2 all of 0 to 3, for n = 1 just 0.
            const int number = k * (n * n) / count;
            if (!tiles.load(number, picture, message)) {
                std::printf("%s\n", message.c_str());
                return 1;
            }
            wanted.emplace_back();
            // The expected bytes are made once, outside the timing, and before the picture is
            // moved away below. Both lists grow together, so wanted[p] belongs to pages[p].
            if (!reference_encode_g4(picture, wanted.back())) return 1;
            pages.push_back(std::move(picture));
        }
        long bytes = 0;
        for (const auto &w : wanted) bytes += static_cast<long>(w.size());

        // One thread, taking turns.
        std::vector<double> libtiff_ms, ours_ms;
        std::vector<uint8_t> reference_out, out;
        for (int round = 0; round < kRounds; ++round) {
            double a = 0, b = 0;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                // The two encoders code the same page back to back, so a change in the machine's
                // load tends to reach both. The comparison with the expected bytes comes after
                // both clocks are read.
                auto start = Clock::now();
                reference_encode_g4(pages[p], reference_out);
                a += ms_since(start);
                start = Clock::now();
                encode_g4(pages[p], out);
                b += ms_since(start);
                if (out != wanted[p]) ++failures;
            }
            // Each round gives one mean over the pages; the median is then taken over the rounds.
            libtiff_ms.push_back(a / static_cast<double>(pages.size()));
            ours_ms.push_back(b / static_cast<double>(pages.size()));
        }
        const double lib = median(libtiff_ms), ours = median(ours_ms);
        // A KB is 1000 bytes here, and the integer divisions round down. The last figure is
        // libtiff's time over encode_g4's, so above 1 encode_g4 is the faster.
        std::printf("%2d x %-2d %zu pages, %ld KB of Group 4 a page: libtiff %.2f ms, encode_g4 %.2f ms a page (%.1f x)\n",
                    n, n, pages.size(), bytes / static_cast<long>(pages.size()) / 1000, lib, ours, lib / ours);

        // Bands on threads.
        for (const int threads : thread_counts) {
            // One slot for each thread, all made before the workers start: each writes only
            // bands[k], so they need no lock and the vector never moves under them.
            std::vector<G4Band> bands(static_cast<std::size_t>(threads));
            std::vector<double> wall_ms, join_ms;
            for (int round = 0; round < kRounds; ++round) {
                double wall = 0, join = 0;
                for (std::size_t p = 0; p < pages.size(); ++p) {
                    const TilePicture &page = pages[p];
                    // The clock starts before the threads do, so the wall time includes the cost
                    // of starting them.
                    const auto start = Clock::now();
                    std::vector<std::thread> workers;
                    for (int k = 0; k < threads; ++k) {
                        // A band ends where the next begins, so the bands cover each row once even
                        // when the height does not divide: 10 rows on 4 threads split at 0, 2, 5,
                        // 7 and 10. The product is taken in long, before the division.
                        const int first = static_cast<int>(static_cast<long>(page.height) * k / threads);
                        const int end = static_cast<int>(static_cast<long>(page.height) * (k + 1) / threads);
                        // k, first and end are captured by value because they change or go out of
                        // scope while the worker runs; page and bands outlive it and are taken by
                        // reference.
                        workers.emplace_back([&, k, first, end] { encode_g4_band(page, first, end, bands[k]); });
                    }
                    // All bands must be finished before they are joined, and the join's own clock
                    // starts only after this wait.
                    for (std::thread &t : workers) t.join();
                    const auto joining = Clock::now();
                    join_g4_bands(bands.data(), threads, out);
                    join += ms_since(joining);
                    wall += ms_since(start);
                    if (out != wanted[p]) ++failures;
                }
                wall_ms.push_back(wall / static_cast<double>(pages.size()));
                join_ms.push_back(join / static_cast<double>(pages.size()));
            }
            // Compares with libtiff's single-threaded median from above, not with encode_g4 on one
            // thread.
            std::printf("        %2d bands on %2d threads: %.2f ms a page (%.1f x libtiff on one), of which the join %.2f ms\n",
                        threads, threads, median(wall_ms), lib / median(wall_ms), median(join_ms));
        }
        // Shows a finished size at once, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    if (failures) std::printf("%d pages coded unlike libtiff\n", failures);
    const std::string cleanup = "rm -rf '" + work + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", work.c_str());
    return failures ? 1 : 0;
}
