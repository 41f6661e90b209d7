// The job header file: any bytes as HEADER.abc, continued, filled a little
// and closed again.
#include "job_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    enter_scratch_directory();
    empty_scratch_directory();
    static const uint8_t defs[] = "abc\n64 16 0 15 2.5 1.5\ncomment";
    write_bytes("defs.txt", defs, sizeof defs - 1);
    write_bytes("HEADER.abc", data, size);
    write_bytes("IMAGE.abc", data, size < 40 ? size : 40);
    Image image;
    try {
        prepare(image);
        fill_and_close(image, 5000);
    } catch (const RunEnded &) {
        release(image);
    }
    return 0;
}
