/*
 * Writes a tile's number, size and window to the job description file, and refuses an opened job
 * whose header disagrees with the tile. The description ends with the text of job_comment. A
 * failure in either step ends the run instead of returning to the caller.
 */
#include "tile/tile_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/output_file.h"

std::string job_comment(const TileWindow &t) {
    // Sized by the job header's own field, so snprintf cuts an overlong comment to what fits there
    // with its terminator.
    char text[sizeof Image::comment];
    std::snprintf(text, sizeof text, "Z3-1=0..Image %03d.. dr:%.4f fr:%.4f di:%.4f fi:%.4f", t.number,
                  static_cast<double>(t.dr), static_cast<double>(t.fr), static_cast<double>(t.di),
                  static_cast<double>(t.fi));
    return text;
}

void write_job_description(const Plan &plan, const TileWindow &t) {
    // Written whole under a temporary name, then renamed over the old one:
    // never through a link standing under the name, never half there.
    OutputFile defs;
    if (!defs.open(kJobDescriptionFile)) fail_write(kJobDescriptionFile, errno);
    const long lx = t.LX, ly = t.LY;
    std::FILE *out = defs.stream();
    const bool written =
        std::fprintf(out, "%03d\n", t.number) > 0 &&
        std::fprintf(out, "%ld %ld %ld %ld %f %f\n", lx, ly, 0L, ly - 1, plan.pr / 10.0, plan.pi / 10.0) > 0 &&
        std::fputs(job_comment(t).c_str(), out) >= 0;
    // A stream call can fail without setting errno; EIO then keeps the reported error from being
    // 0.
    if (!written) fail_write(kJobDescriptionFile, errno ? errno : EIO);
    if (const int error = defs.commit()) fail_write(kJobDescriptionFile, error);
}

void check_job_geometry(const Image &image, const TileWindow &t) {
    // For LY = 4584, lastline must be 4583. A finished job, whose nexty has passed lastline, is
    // refused too.
    const bool fits = image.maxx == t.LX && image.maxy == t.LY && image.firstline == 0 &&
                      image.lastline == t.LY - 1 && image.nextx >= 0 && image.nextx < image.maxx &&
                      image.nexty >= image.firstline && image.nexty <= image.lastline;
    if (!fits)
        fail(kExitDataFile,
             "Le travail '%s' ne correspond pas à la page %03d (%ld x %ld, lignes 0 à %ld) : "
             "supprimez-le ou reprenez-le ailleurs.",
             image.header, t.number, static_cast<long>(t.LX), static_cast<long>(t.LY), static_cast<long>(t.LY - 1));
}
