// Shared by the job file fuzz targets: a scratch directory to work in, the
// console sent nowhere, and failures turned into exceptions so that one
// input's refusal does not end the fuzzer.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/fatal.h"

struct RunEnded {
    int status;
};

inline void throw_on_fail(int status) { throw RunEnded{status}; }

// Once per process: a directory of our own, quiet console, throwing failures.
inline void enter_scratch_directory() {
    static bool done = false;
    if (done) return;
    done = true;
    char dir[] = "/tmp/frachead-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    con_attach(std::fopen("/dev/null", "w"), false);
    set_fail_hook(throw_on_fail);
}

// Removes every file of the scratch directory.
inline void empty_scratch_directory() {
    DIR *d = opendir(".");
    if (!d) return;
    std::string names;
    while (dirent *e = readdir(d))
        if (e->d_type != DT_DIR) unlink(e->d_name);
    closedir(d);
}

inline void write_bytes(const char *name, const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// What the driver does with an open job, bounded: store pixels along its
// lines, a progress line after each, then close it.
inline void fill_and_close(Image &image, long max_pixels) {
    initialisation(image);
    Couleur c = {0, 0, 0};
    for (long k = 0; k < max_pixels && image.nexty <= image.lastline; ++k) {
        c.r = static_cast<uint8_t>(k % 3 == 0);
        memo_bmp_nb(image, c);
        if (++image.nextx >= image.maxx) {
            image.nextx = 0;
            ++image.nexty;
            completed(image);
        }
    }
    finish(image);
}

// After a refusal the job is half open: release what prepare took.
inline void release(Image &image) {
    if (image.FDAT) std::fclose(image.FDAT);
    if (image.FHEAD) std::fclose(image.FHEAD);
    std::free(image.dta);
    image = Image();
}
