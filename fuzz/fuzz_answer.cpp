// The question and its answer parser: any bytes on standard input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frachead/question.h"
#include "platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::FILE *sink = [] {
        std::FILE *f = std::fopen("/dev/null", "w");
        con_attach(f, false);
        return f;
    }();
    (void)sink;
    std::FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!in) return 0;
    const uint16_t n = ask_poster_size(in);
    if (n > 10) std::abort();  // only 1 to 10, or 0 for the end of input
    std::fclose(in);
    return 0;
}
