// The printed poster from the entry's side, within the test process: the
// tiles' job headers against the poster size asked of --from-tiles.
#include "frachead/poster_print.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "geometry/tile_numbers.h"
#include "inclus/gestfich.h"
#include "support/test_support.h"
#include "tile/tile_job.h"

namespace {

// A job header as the job manager saves it, its comment naming `comment`.
std::string header_bytes(const std::string &comment, std::size_t size = kJobHeaderSize) {
    std::string bytes(kJobHeaderSize, '\0');
    bytes.replace(36, comment.size(), comment);
    return bytes.substr(0, size);
}

// The comment of tile `number`'s job on an n x n poster.
std::string comment_of(uint16_t n, int number) {
    return job_comment(tile_window(make_plan(n), static_cast<uint16_t>(tile_column(n, number)),
                                   static_cast<uint16_t>(tile_row(n, number))));
}

// The headers of the tiles of a 2 x 2 poster must name its windows; a header
// of another size's tile names that size (status 5), one that cannot be read
// or names no tile is passed over, and nothing blocks on a named pipe.
TEST(poster_print_test, job_headers_give_the_size_of_the_tiles) {
    const auto header = [](const std::string &bytes) {
        return [bytes](const TempDir &dir, const char *name) { write_file(dir.file(name), bytes); };
    };
    const struct {
        const char *what;
        const char *name;
        std::function<void(const TempDir &, const char *)> plant;
        const char *size;  // the size the line names; null: passed over
    } cases[] = {
        {"no header", "HEADER.000", [](const TempDir &, const char *) {}, nullptr},
        {"this poster's", "HEADER.003", header(header_bytes(comment_of(2, 3))), nullptr},
        {"a 3 x 3 poster's", "HEADER.000", header(header_bytes(comment_of(3, 0))), "3 × 3"},
        {"a 3 x 3 poster's last of four", "HEADER.003", header(header_bytes(comment_of(3, 3))), "3 × 3"},
        {"a 10 x 10 poster's", "HEADER.002", header(header_bytes(comment_of(10, 2))), "10 × 10"},
        {"a 1 x 1 poster's", "HEADER.000", header(header_bytes(comment_of(1, 0))), "1 × 1"},
        {"a header cut short", "HEADER.000", header(header_bytes(comment_of(3, 0), 100)), nullptr},
        {"another comment", "HEADER.001", header(header_bytes("mon image")), nullptr},
        {"a directory", "HEADER.000", [](const TempDir &d, const char *n) { mkdir(d.file(n).c_str(), 0755); }, nullptr},
        {"a named pipe", "HEADER.000", [](const TempDir &d, const char *n) { mkfifo(d.file(n).c_str(), 0644); },
         nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (int number = 0; number < 4; ++number)
            write_file(dir.file("HEADER.00" + std::to_string(number)), header_bytes(comment_of(2, number)));
        unlink(dir.file(c.name).c_str());
        c.plant(dir, c.name);
        const std::string line = c.size ? "^Les pages sont celles d'un poster " + std::string(c.size) + " \\(d'après '" +
                                              dir.file(c.name) + "'\\), pas d'un poster 2 × 2\\.\n$"
                                        : "^$";
        EXPECT_EXIT(
            {
                alarm(20);
                check_tiles_poster_size(dir.path(), 2);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(c.size ? 5 : 0), line);
    }
}

}  // namespace
