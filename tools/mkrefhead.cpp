// Writes the BMP template that every tile bitmap takes its header from.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tile/bmp_header.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.bmp\n", argv[0]);
        return 2;
    }
    const auto header = poster_template_header();
    std::FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(header.data(), 1, header.size(), out) != header.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
