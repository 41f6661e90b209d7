// Whole posters, timed: the built program on an n x n poster (default 2)
// with each setting, in a scratch directory.  Prints wall time, tiles per
// minute, peak memory and the speed-up over one thread, and checks that
// every setting writes the same files.
//
//   poster_bench PROGRAM TEMPLATE [SIZE]
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Setting {
    const char *label;
    std::vector<std::string> env;
};

struct Outcome {
    double seconds = 0;
    long peak_kib = 0;
    int status = -1;
};

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Outcome run(const std::string &program, const std::string &dir, int size, const std::vector<std::string> &env) {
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
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    const std::string answer = std::to_string(size) + "\n";
    if (write(in[1], answer.data(), answer.size()) < 0) std::perror("write");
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

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM TEMPLATE [SIZE]\n", argv[0]);
        return 2;
    }
    char *absolute = realpath(argv[1], nullptr);
    if (!absolute) {
        std::perror(argv[1]);
        return 2;
    }
    const std::string program = absolute, templ = slurp(argv[2]);
    std::free(absolute);
    const int size = argc > 3 ? std::atoi(argv[3]) : 2;
    const int tiles = size * size;
    const std::vector<Setting> settings = {
        {"exact, 1 thread", {"FRACHEAD_THREADS=1", "FRACHEAD_KERNEL=exact"}},
        {"exact, all threads", {"FRACHEAD_KERNEL=exact"}},
        {"fast, 1 thread", {"FRACHEAD_THREADS=1", "FRACHEAD_KERNEL=fast"}},
        {"fast, all threads", {"FRACHEAD_KERNEL=fast"}},
    };
    char base[] = "/tmp/frachead-bench-XXXXXX";
    if (!mkdtemp(base)) return 1;

    std::printf("%d x %d poster (%d tiles)\n", size, size, tiles);
    std::printf("%-20s %10s %12s %10s %10s  %s\n", "setting", "wall s", "tiles/min", "peak MiB", "speed-up", "files");
    std::vector<Outcome> outcomes;
    std::string reference_dir;
    int failures = 0;
    for (size_t k = 0; k < settings.size(); ++k) {
        const std::string dir = std::string(base) + "/" + std::to_string(k);
        if (mkdir(dir.c_str(), 0755) != 0) return 1;
        std::ofstream(dir + "/refhead.bmp", std::ios::binary) << templ;
        const Outcome o = run(program, dir, size, settings[k].env);
        outcomes.push_back(o);
        // Same setting family, one thread: the speed-up's base.
        const Outcome &one = outcomes[k - k % 2];
        bool same = true;
        if (k == 0) {
            reference_dir = dir;
        } else {
            for (int t = 0; t < tiles; ++t) {
                char number[16];
                std::snprintf(number, sizeof number, "%03d", t);
                for (const std::string &name : {std::string("IMAGE.") + number, std::string("HEADER.") + number,
                                               std::string("img") + number + ".bmp"})
                    same = same && slurp(dir + "/" + name) == slurp(reference_dir + "/" + name);
            }
        }
        if (o.status != 0 || !same) ++failures;
        std::printf("%-20s %10.2f %12.1f %10.1f %9.2fx  %s\n", settings[k].label, o.seconds,
                    tiles * 60.0 / o.seconds, o.peak_kib / 1024.0, one.seconds / o.seconds,
                    o.status != 0 ? "FAILED" : k == 0 ? "reference" : same ? "identical" : "DIFFERENT");
        std::fflush(stdout);
    }
    std::printf("fast over exact, all threads: %.2fx\n", outcomes[1].seconds / outcomes[3].seconds);
    std::string cleanup = std::string("rm -rf '") + base + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", base);
    return failures ? 1 : 0;
}
