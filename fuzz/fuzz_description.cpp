// The job description file "defs.txt": any bytes, opened as a new job, filled
// a little, closed, then opened again as its own continuation.
#include "job_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    enter_scratch_directory();
    empty_scratch_directory();
    write_bytes("defs.txt", data, size);
    for (int opening = 0; opening < 2; ++opening) {
        Image image;
        try {
            prepare(image);
            fill_and_close(image, 5000);
        } catch (const RunEnded &) {
            release(image);
            break;
        }
    }
    return 0;
}
