#include "frachead/job_cleanup.h"
#include "inclus/gestfich.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

TEST(job_cleanup_test, names) {
    const struct {
        const char *name;
        bool job;
    } cases[] = {
        {"IMAGE.000", true},   {"image.042", true},  {"Header.999", true}, {"HEADER.123", true},
        {"image.jpg", false},  {"Header.txt", false}, {"IMAGE.12", false},  {"IMAGE.1234", false},
        {"IMAGE.", false},     {"img000.bmp", false}, {"defs.txt", false},  {"xIMAGE.000", false},
        {"HEADERS.000", false}, {"IMAGE_000", false},
    };
    for (const auto &c : cases) EXPECT_EQ(is_job_file_name(c.name), c.job) << c.name;
}

TEST(job_cleanup_test, removes_only_job_files) {
    TempDir dir;
    const char *doomed[] = {"IMAGE.000", "image.001", "HEADER.000", "header.017"};
    const char *kept[] = {"image.jpg", "Header.txt", "img000.bmp", "defs.txt", "refhead.bmp", "IMAGE.0000"};
    for (const char *n : doomed) write_file(dir.file(n), "x");
    for (const char *n : kept) write_file(dir.file(n), "x");
    remove_job_files(dir.path().c_str());
    for (const char *n : doomed) EXPECT_FALSE(file_exists(dir.file(n))) << n;
    for (const char *n : kept) EXPECT_TRUE(file_exists(dir.file(n))) << n;
}

}  // namespace
