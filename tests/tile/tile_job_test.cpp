/*
 * Tests the check that lets a saved job go on only if it matches its tile. A lambda builds a job
 * that fits, a table entry alters it, and `check_job_geometry` must then either return or end the
 * process with code 2 and a message naming the job and the page.
 */
#include "tile/tile_job.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// A job that the manager opened for tile 005 of a 2 x 2 poster, as a new job
// gives it; each case changes one field, as a continued job of another shape
// would.
TEST(tile_job_test, geometry_check_refuses_a_job_of_another_shape) {
    // Tile (1, 2) at size 3 has the number 3 * 1 + 2 = 5, hence 005 in the message.
    const TileWindow tile = tile_window(make_plan(3), 1, 2);
    const auto job = [&tile](const std::function<void(Image &)> &change) {
        Image image;
        image.maxx = tile.LX;
        image.maxy = tile.LY;
        image.firstline = 0;
        image.lastline = tile.LY - 1;
        std::strcpy(image.header, "HEADER.005");
        change(image);
        return image;
    };
    // Columns run from 0 to 6655 and lines from 0 to 4583: the last of each is accepted, one more
    // is refused.
    const struct {
        const char *what;
        std::function<void(Image &)> change;
        bool fits;
    } cases[] = {
        {"a new job", [](Image &) {}, true},
        {"resumed in its last line", [&tile](Image &m) { m.nexty = tile.LY - 1, m.nextx = tile.LX - 1; }, true},
        {"another width", [](Image &m) { m.maxx -= 32; }, false},
        {"another height", [](Image &m) { m.maxy += 1; }, false},
        {"another first line", [](Image &m) { m.firstline = 1; }, false},
        {"another last line", [](Image &m) { m.lastline -= 1; }, false},
        {"column beyond the line", [&tile](Image &m) { m.nextx = tile.LX; }, false},
        {"negative column", [](Image &m) { m.nextx = -1; }, false},
        {"line before the first", [](Image &m) { m.nexty = -1; }, false},
        {"line beyond the last", [&tile](Image &m) { m.nexty = tile.LY; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Image image = job(c.change);
        if (c.fits) {
            check_job_geometry(image, tile);
        } else {
            // The exit happens in a child process, so the loop goes on to the next case.
            EXPECT_EXIT(check_job_geometry(image, tile), ::testing::ExitedWithCode(2),
                        "^Le travail 'HEADER\\.005' ne correspond pas à la page 005 \\(6656 x 4584");
        }
    }
}

}  // namespace
