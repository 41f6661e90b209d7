/*
 * Builds and recognises page names from one prefix, suffix and digit count, so that each function
 * accepts what the other makes.
 */
#include "geometry/tile_files.h"

#include <cstdio>
#include <cstring>

#include "geometry/poster_size.h"

namespace {

constexpr char kPrefix[] = "img";
constexpr char kSuffix[] = ".bmp";
constexpr int kDigits = 3;

// Every tile of the largest poster has a name of its own.
static_assert(kLargestPoster * kLargestPoster <= 1000, "three digits number every tile");

}  // namespace

std::string tile_file_name(int number) {
    char name[32];
    // The width pads but never cuts: 1000 would give "img1000.bmp", which tile_file_number
    // refuses.
    std::snprintf(name, sizeof name, "%s%0*d%s", kPrefix, kDigits, number, kSuffix);
    return name;
}

int tile_file_number(const char *name) {
    const std::size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
    // The length is tested first, here 3 + 3 + 4 = 10, so the fixed offsets below stay inside the
    // string.
    if (std::strlen(name) != prefix + kDigits + suffix || std::strncmp(name, kPrefix, prefix) != 0 ||
        std::strcmp(name + prefix + kDigits, kSuffix) != 0)
        return -1;
    int number = 0;
    for (const char *digit = name + prefix; digit < name + prefix + kDigits; ++digit) {
        if (*digit < '0' || *digit > '9') return -1;
        number = number * 10 + (*digit - '0');
    }
    return number;
}
