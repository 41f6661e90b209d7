// Whole posters, timed, in scratch directories.
//
//   poster_bench PROGRAM TEMPLATE [--anchor ANCHOR] [--sizes LIST] [--runs N]
//                [--settings SIZE] [--env NAME=VALUE]... [-- ARGUMENT...]
//
// First, on a SIZE x SIZE poster (default 2; 0 leaves it out), the program
// with each kernel on one thread and on all threads: wall time, tiles per
// minute, peak memory, the speed-up over one thread, and a check that every
// setting writes the same files.
//
// Then, for each size of LIST (default "2,10"), the program with its
// default kernel on all threads and the unguarded anchor ANCHOR
// (poster_anchor: the same pixel bits into memory, no proof, no files),
// taking turns N times (default 5), and the exact kernel once: the median
// wall times, the program's over the anchor's and the program's over the
// exact kernel's.
//
// With --ratios, first the table of what a run costs beyond its pixels: for
// all threads and for two, a 2 x 2 and a 10 x 10 poster made with the
// printed poster, without it (--no-pdf) and by the anchor, the three taking
// turns (7 rounds for the 2 x 2, 3 for the 10 x 10); the medians' ratios,
// beside the processor's name and the load of the machine.
//
// Every run of the program gets the ARGUMENTs after "--" and the --env
// variables, for switches such as an option that leaves files out (but not
// the runs of the ratio table, which choose their own).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Outcome {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

struct Bench {
    std::string program, anchor, templ, base;
    std::vector<std::string> arguments, env;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string absolute(const char *path) {
    char *p = realpath(path, nullptr);
    if (!p) {
        std::perror(path);
        std::exit(2);
    }
    std::string s = p;
    std::free(p);
    return s;
}

// Runs `argv` in `dir` with `env` added and `input` on standard input,
// standard output to /dev/null.
Outcome run(const std::vector<std::string> &argv, const std::string &dir, const std::vector<std::string> &env,
            const std::string &input) {
    int in[2];
    if (pipe(in) != 0) std::exit(1);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        for (const auto &e : env) putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (const auto &a : argv) args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) std::perror("write");
    close(in[1]);
    int wstatus = 0;
    struct rusage usage = {};
    wait4(pid, &wstatus, 0, &usage);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.peak_kib = usage.ru_maxrss;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return o;
}

// A scratch directory holding the template, made once per name.
std::string scratch(const Bench &b, const std::string &name) {
    const std::string dir = b.base + "/" + name;
    if (mkdir(dir.c_str(), 0755) == 0) std::ofstream(dir + "/refhead.bmp", std::ios::binary) << b.templ;
    return dir;
}

// The program on an n x n poster with `env` on top of the bench's own.
Outcome run_program(const Bench &b, const std::string &dir, int size, std::vector<std::string> env) {
    std::vector<std::string> argv = {b.program};
    argv.insert(argv.end(), b.arguments.begin(), b.arguments.end());
    env.insert(env.end(), b.env.begin(), b.env.end());
    return run(argv, dir, env, std::to_string(size) + "\n");
}

bool same_files(const std::string &a, const std::string &b, int tiles) {
    for (int t = 0; t < tiles; ++t) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", t);
        for (const std::string &name :
             {std::string("IMAGE.") + number, std::string("HEADER.") + number, std::string("img") + number + ".bmp"})
            if (slurp(a + "/" + name) != slurp(b + "/" + name)) return false;
    }
    return true;
}

// Each kernel on one thread and on all threads; false on a failed run or
// files that differ.
bool settings_table(const Bench &b, int size) {
    struct Setting {
        const char *label;
        std::vector<std::string> env;
    };
    const std::vector<Setting> settings = {
        {"exact, 1 thread", {"FRACHEAD_THREADS=1", "FRACHEAD_KERNEL=exact"}},
        {"exact, all threads", {"FRACHEAD_KERNEL=exact"}},
        {"fast, 1 thread", {"FRACHEAD_THREADS=1", "FRACHEAD_KERNEL=fast"}},
        {"fast, all threads", {"FRACHEAD_KERNEL=fast"}},
    };
    const int tiles = size * size;
    std::printf("%d x %d poster (%d tiles), each setting once\n", size, size, tiles);
    std::printf("%-20s %10s %12s %10s %10s  %s\n", "setting", "wall s", "tiles/min", "peak MiB", "speed-up", "files");
    std::vector<Outcome> outcomes;
    std::string reference;
    bool ok = true;
    for (size_t k = 0; k < settings.size(); ++k) {
        const std::string dir = scratch(b, "settings-" + std::to_string(k));
        const Outcome o = run_program(b, dir, size, settings[k].env);
        outcomes.push_back(o);
        const Outcome &one = outcomes[k - k % 2];  // same kernel, one thread
        bool same = true;
        if (k == 0)
            reference = dir;
        else
            same = same_files(dir, reference, tiles);
        ok = ok && o.status == 0 && same;
        std::printf("%-20s %10.2f %12.1f %10.1f %9.2fx  %s\n", settings[k].label, o.seconds, tiles * 60.0 / o.seconds,
                    o.peak_kib / 1024.0, one.seconds / o.seconds,
                    o.status != 0 ? "FAILED" : k == 0 ? "reference" : same ? "identical" : "DIFFERENT");
        std::fflush(stdout);
    }
    std::printf("fast over exact, all threads: %.3f of the time\n\n", outcomes[3].seconds / outcomes[1].seconds);
    return ok;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The program and the anchor taking turns, then the exact kernel once.
bool against_anchor(const Bench &b, int size, int runs) {
    const std::string dir = scratch(b, "poster-" + std::to_string(size));
    std::vector<double> program, anchor;
    bool ok = true;
    for (int r = 0; r < runs; ++r) {
        const Outcome p = run_program(b, dir, size, {"FRACHEAD_KERNEL=fast"});
        ok = ok && p.status == 0;
        program.push_back(p.seconds);
        if (!b.anchor.empty()) {
            const Outcome a = run({b.anchor, std::to_string(size)}, dir, {}, "");
            ok = ok && a.status == 0;
            anchor.push_back(a.seconds);
        }
    }
    const Outcome exact = run_program(b, dir, size, {"FRACHEAD_KERNEL=exact"});
    ok = ok && exact.status == 0;
    const double mp = median(program);
    std::printf("%2d x %-2d poster, all threads: program %.3f s (median of %d)", size, size, mp, runs);
    if (!anchor.empty()) {
        const double ma = median(anchor);
        std::printf(", anchor %.3f s, program over anchor %.3f", ma, mp / ma);
    }
    std::printf("; exact kernel %.3f s, program over exact %.3f%s\n", exact.seconds, mp / exact.seconds,
                ok ? "" : "  (A RUN FAILED)");
    std::fflush(stdout);
    return ok;
}

// "AMD EPYC ... (family 26, model 2), 15 CPUs", from /proc/cpuinfo.
std::string processor_name() {
    std::ifstream in("/proc/cpuinfo");
    std::string line, name, family, model;
    const auto value = [](const std::string &l) {
        const std::size_t colon = l.find(':');
        return colon == std::string::npos ? std::string() : l.substr(l.find_first_not_of(" \t", colon + 1));
    };
    while (std::getline(in, line) && line.find_first_not_of(" \t") != std::string::npos) {
        if (line.rfind("model name", 0) == 0) name = value(line);
        else if (line.rfind("cpu family", 0) == 0) family = value(line);
        else if (line.rfind("model", 0) == 0 && line.rfind("model name", 0) != 0) model = value(line);
    }
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    return (name.empty() ? "unknown processor" : name) + " (family " + family + ", model " + model + "), " +
           std::to_string(cpus) + " CPUs";
}

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// What a run costs beyond its pixels, on `threads` threads (0: all).
bool ratio_table(const Bench &b, int threads) {
    struct Row {
        int size, rounds;
        double pdf = 0, no_pdf = 0, anchor = 0;
    };
    Row rows[] = {{2, 7}, {10, 3}};
    bool ok = true;
    const std::string j = threads ? std::to_string(threads) : "";
    for (Row &row : rows) {
        const std::string dir = scratch(b, "ratios-" + std::to_string(row.size) + "-" + (j.empty() ? "all" : j));
        std::vector<std::string> program = {b.program, "-n", std::to_string(row.size)};
        if (threads) program.insert(program.end(), {"-j", j});
        std::vector<std::string> without = program;
        without.push_back("--no-pdf");
        std::vector<std::string> anchor = {b.anchor, std::to_string(row.size)};
        if (threads) anchor.push_back(j);
        std::vector<double> pdf, no_pdf, unguarded;
        for (int r = 0; r < row.rounds; ++r) {
            const Outcome p = run(program, dir, {}, "");
            const Outcome n = run(without, dir, {}, "");
            const Outcome a = run(anchor, dir, {}, "");
            ok = ok && p.status == 0 && n.status == 0 && a.status == 0;
            pdf.push_back(p.seconds);
            no_pdf.push_back(n.seconds);
            unguarded.push_back(a.seconds);
        }
        row.pdf = median(pdf);
        row.no_pdf = median(no_pdf);
        row.anchor = median(unguarded);
    }
    std::printf("%s, %s: median wall times, the three runs taking turns\n", processor_name().c_str(),
                threads ? (std::to_string(threads) + " threads").c_str() : "all threads");
    for (const Row &row : rows)
        std::printf("  %2d x %-2d (%d rounds): printed poster %.3f s, --no-pdf %.3f s, anchor %.3f s\n", row.size,
                    row.size, row.rounds, row.pdf, row.no_pdf, row.anchor);
    std::printf("  %-58s %6.3f\n", "2 x 2 with the printed poster over --no-pdf", rows[0].pdf / rows[0].no_pdf);
    std::printf("  %-58s %6.3f\n", "10 x 10 with the printed poster over --no-pdf", rows[1].pdf / rows[1].no_pdf);
    std::printf("  %-58s %6.3f\n", "--no-pdf over the anchor, 2 x 2", rows[0].no_pdf / rows[0].anchor);
    std::printf("  %-58s %6.3f\n", "--no-pdf over the anchor, 10 x 10", rows[1].no_pdf / rows[1].anchor);
    std::printf("  load average %s%s\n\n", load_average().c_str(), ok ? "" : "  (A RUN FAILED)");
    std::fflush(stdout);
    return ok;
}

std::vector<int> parse_sizes(const char *text) {
    std::vector<int> sizes;
    std::stringstream s(text);
    std::string item;
    while (std::getline(s, item, ',')) {
        const int n = std::atoi(item.c_str());
        if (n < 1 || n > 10) {
            std::fprintf(stderr, "poster_bench: poster sizes are 1 to 10\n");
            std::exit(2);
        }
        sizes.push_back(n);
    }
    return sizes;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s PROGRAM TEMPLATE [--anchor ANCHOR] [--ratios] [--sizes LIST] [--runs N]"
                     " [--settings SIZE] [--env NAME=VALUE]... [-- ARGUMENT...]\n",
                     argv[0]);
        return 2;
    }
    Bench b;
    b.program = absolute(argv[1]);
    b.templ = slurp(argv[2]);
    std::vector<int> sizes = {2, 10};
    int runs = 5, settings = 2;
    bool ratios = false;
    for (int k = 3; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--") {
            b.arguments.assign(argv + k + 1, argv + argc);
            break;
        }
        if (arg == "--ratios") {
            ratios = true;
            continue;
        }
        if (k + 1 >= argc) {
            std::fprintf(stderr, "poster_bench: %s needs a value\n", arg.c_str());
            return 2;
        }
        const char *value = argv[++k];
        if (arg == "--anchor")
            b.anchor = absolute(value);
        else if (arg == "--sizes")
            sizes = parse_sizes(value);
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(value));
        else if (arg == "--settings")
            settings = std::atoi(value);
        else if (arg == "--env")
            b.env.push_back(value);
        else {
            std::fprintf(stderr, "poster_bench: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    char base[] = "/tmp/frachead-bench-XXXXXX";
    if (!mkdtemp(base)) return 1;
    b.base = base;

    bool ok = true;
    if (ratios && b.anchor.empty()) {
        std::fprintf(stderr, "poster_bench: --ratios needs --anchor\n");
        return 2;
    }
    if (ratios)
        for (int threads : {0, 2}) ok = ratio_table(b, threads) && ok;
    if (settings >= 1 && settings <= 10) ok = settings_table(b, settings) && ok;
    for (int size : sizes) ok = against_anchor(b, size, runs) && ok;

    const std::string cleanup = std::string("rm -rf '") + base + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", base);
    return ok ? 0 : 1;
}
