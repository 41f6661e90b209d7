// The printed poster, timed on real tiles: the built program computes each
// poster once (its run writes the PDF and the preview while it computes:
// wall time, and the largest resident set of its runs so far), then the
// print library's stages run again on those tiles, one thread each: the PDF
// (every tile read and Group 4 encoded, then the document, the map's picture
// left blank), the preview (every tile read and reduced, then the PNG), and
// the whole from-existing-tiles job on every CPU.  Prints seconds, the
// PDF's size and its bytes per page (the map included), the PNG's size.
//
// With a BASELINE program (the same program without the printed poster),
// the largest size also runs alternately with and without it, five times
// each, and prints the median wall times.
//
//   print_bench PROGRAM TEMPLATE WORKDIR [SIZE...] [--baseline PROGRAM]
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cpus.h"
#include "print/g4_encode.h"
#include "print/pdf_document.h"
#include "print/pdf_module.h"
#include "print/png_encode.h"
#include "print/poster_layout.h"
#include "print/poster_printer.h"
#include "print/preview.h"
#include "print/print_from_tiles.h"
#include "print/tile_bitmaps.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Run {
    double seconds = 0;
    int status = -1;
};

// The program on an n x n poster in `dir`, its output discarded.
Run run(const std::string &program, const std::string &dir, int size) {
    const std::string command =
        "cd '" + dir + "' && echo " + std::to_string(size) + " | '" + program + "' > /dev/null";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    Run r;
    r.seconds = since(start);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return r;
}

// The largest resident set of the runs so far, MiB.
double peak_of_runs() {
    struct rusage usage = {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

long size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The real layout, as the program's plan gives it.
PosterLayout real_layout(int n) { return poster_layout(n, 6656, 4584, 600, 297, 210, 7.657, 8.0); }

struct MemoryTiles : EncodedTiles {
    std::vector<std::vector<uint8_t>> pages;
    bool read(int number, std::vector<uint8_t> &bytes, int &) const override {
        bytes = pages[static_cast<std::size_t>(number)];
        return true;
    }
    std::string digest(int number) const override { return tile_digest(pages[static_cast<std::size_t>(number)]); }
};

bool load(const TileBitmaps &tiles, int number, TilePicture &picture) {
    std::string message;
    if (tiles.load(number, picture, message)) return true;
    std::fprintf(stderr, "%s\n", message.c_str());
    return false;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
    // The stages run here call the PDF writers linked into this binary; the
    // program's runs load its module from beside the program.
    use_linked_pdf_writers(*frachead_pdf_writers());
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string baseline;
    const auto flag = std::find(args.begin(), args.end(), "--baseline");
    if (flag != args.end() && flag + 1 != args.end()) {
        baseline = *(flag + 1);
        args.erase(flag, flag + 2);
    }
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM TEMPLATE WORKDIR [SIZE...] [--baseline PROGRAM]\n", argv[0]);
        return 2;
    }
    char *absolute = realpath(args[0].c_str(), nullptr);
    if (!absolute) {
        std::perror(args[0].c_str());
        return 2;
    }
    const std::string program = absolute, templ = slurp(args[1]), work = args[2];
    std::free(absolute);
    std::vector<int> sizes;
    for (std::size_t k = 3; k < args.size(); ++k) sizes.push_back(std::atoi(args[k].c_str()));
    if (sizes.empty()) sizes = {2, 10};
    std::sort(sizes.begin(), sizes.end());
    mkdir(work.c_str(), 0755);

    // Every run first, while this process is small: a child's peak counts
    // the memory of the process it was forked from until it runs the
    // program, and the smaller sizes' peaks come first.
    std::vector<Run> runs;
    std::vector<double> peaks;
    for (const int n : sizes) {
        const std::string dir = work + "/" + std::to_string(n);
        mkdir(dir.c_str(), 0755);
        std::ofstream(dir + "/refhead.bmp", std::ios::binary) << templ;
        runs.push_back(run(program, dir, n));
        peaks.push_back(peak_of_runs());
    }

    std::printf("printed poster on real tiles (computed once by the program; stages on one thread)\n");
    std::printf("%5s %9s %9s %10s %9s %10s %11s %11s %9s\n", "size", "run s", "peak MiB", "PDF s", "preview s",
                "from-tiles", "PDF bytes", "bytes/page", "PNG bytes");
    int failures = 0;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const int n = sizes[k];
        const std::string dir = work + "/" + std::to_string(n);
        const Run &r = runs[k];
        const double peak = peaks[k];
        if (r.status != 0) {
            std::printf("%5d program failed with status %d\n", n, r.status);
            ++failures;
            continue;
        }
        const PosterLayout layout = real_layout(n);
        const TileBitmaps tiles(dir, layout);

        // The PDF: every page encoded, then the document.
        auto start = Clock::now();
        MemoryTiles encoded;
        PreviewCounts counts(layout);
        bool ok = true;
        for (int t = 0; t < n * n && ok; ++t) {
            TilePicture picture;
            ok = load(tiles, t, picture);
            encoded.pages.emplace_back();
            ok = ok && encode_g4(picture, encoded.pages.back());
        }
        const std::string pdf_name = dir + "/bench.pdf";
        std::FILE *pdf = std::fopen(pdf_name.c_str(), "wb");
        const std::vector<uint8_t> blank(static_cast<std::size_t>(counts.size().width) * counts.size().height, 255);
        ok = ok && pdf && write_poster_pdf(layout, encoded, [&blank]() -> const std::vector<uint8_t> & { return blank; }, pdf) == 0;
        if (pdf) std::fclose(pdf);
        const double pdf_seconds = since(start);

        // The preview: every tile reduced, then the PNG.
        start = Clock::now();
        for (int t = 0; t < n * n && ok; ++t) {
            TilePicture picture;
            ok = load(tiles, t, picture);
            const TilePlace place = place_of_tile(layout, t);
            counts.add(counts.count(picture, place.column, place.row));
        }
        const std::vector<uint8_t> png = encode_png_grey(counts.grey(), counts.size().width, counts.size().height);
        const double preview_seconds = since(start);

        // Both, as the from-existing-tiles mode makes them on every CPU.
        start = Clock::now();
        print_from_tiles(layout, dir, print_files_in(dir, false), available_cpus());
        const double whole_seconds = since(start);

        const long pdf_bytes = size_of(dir + "/poster.pdf");
        std::printf("%5d %9.2f %9.1f %10.2f %9.2f %10.2f %11ld %11ld %9zu%s\n", n, r.seconds, peak,
                    pdf_seconds, preview_seconds, whole_seconds, pdf_bytes, pdf_bytes / (n * n + 1), png.size(),
                    ok ? "" : "  FAILED");
        std::fflush(stdout);
        if (!ok) ++failures;
    }

    if (!baseline.empty()) {
        const int n = *std::max_element(sizes.begin(), sizes.end());
        const std::string dir = work + "/" + std::to_string(n);
        std::vector<double> with, without;
        for (int k = 0; k < 5; ++k) {
            with.push_back(run(program, dir, n).seconds);
            without.push_back(run(baseline, dir, n).seconds);
        }
        const double a = median(with), b = median(without);
        std::printf("%d x %d run, median of 5 alternating: with the printed poster %.2f s, without %.2f s (%+.1f %%)\n",
                    n, n, a, b, (a / b - 1) * 100);
    }
    std::string cleanup = "rm -rf '" + work + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", work.c_str());
    return failures ? 1 : 0;
}
