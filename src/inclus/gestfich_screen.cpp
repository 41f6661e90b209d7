// The status screen, the progress line and job closing.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "inclus/gestfich.h"
#include "platform/console.h"
#include "platform/output_file.h"

using namespace gestfich_detail;

namespace {

const char kUnknown[] = "-";

void size_line(const char *format_value, const char *format_unknown, float size) {
    if (std::isfinite(size))
        con_printf(format_value, static_cast<double>(size));
    else
        con_printf(format_unknown, kUnknown);
}

// Pixels times 2.54 over centimetres; only a positive printed size gives one.
void resolution_line(const char *format_value, const char *format_unknown, int32_t pixels, float size) {
    if (std::isfinite(size) && size > 0)
        con_printf(format_value, static_cast<double>(pixels) * 2.54 / static_cast<double>(size));
    else
        con_printf(format_unknown, kUnknown);
}

// The first pixel that is not in the data file, for a 1-bit job closed with
// `compteur` bits waiting in an incomplete byte: back by that many pixels,
// through earlier lines if need be, never before the job's first line.
void back_to_whole_bytes(Image &image) {
    int64_t x = static_cast<int64_t>(image.nextx) - image.compteur;
    int64_t y = image.nexty;
    if (x < 0) {
        if (image.maxx > 0) {
            const int64_t lines = (-x + image.maxx - 1) / image.maxx;
            x += lines * image.maxx;
            y -= lines;
        } else {
            x = 0;
        }
    }
    if (y < image.firstline) {
        y = image.firstline;
        x = 0;
    }
    image.nextx = static_cast<int32_t>(x);
    image.nexty = static_cast<int32_t>(y);
}

// Writes the job header file; 0, or the errno of the step that failed.  It
// appears under its name only once whole, replacing the earlier one (or a
// link standing there) without writing through it.
int save_header(Image &image) {
    uint8_t bytes[kJobHeaderSize];
    encode_header(image, bytes);
    try {
        OutputFile header;
        if (!header.open(image.header)) return errno;
        image.FHEAD = header.stream();
        int error = 0;
        if (std::fwrite(bytes, 1, sizeof bytes, image.FHEAD) != sizeof bytes) error = errno ? errno : EIO;
        image.FHEAD = nullptr;
        if (error) return error;
        return header.commit();
    } catch (const std::bad_alloc &) {
        // The temporary name did not fit in memory: a header not saved.
        image.FHEAD = nullptr;
        return ENOMEM;
    }
}

}  // namespace

void initialisation(Image &image) {
    con_clear();
    con_puts("             Gestionnaire d'images\n\n\n");
    con_printf(" Définition graphique         x:%9ld\n", static_cast<long>(image.maxx));
    con_printf("                              y:%9ld\n", static_cast<long>(image.maxy));
    size_line(" Taille de l'image            x:%12.2f cm\n", " Taille de l'image            x:%12s cm\n",
              image.sizex);
    size_line("                              y:%12.2f cm\n", "                              y:%12s cm\n",
              image.sizey);
    resolution_line(" Résolution                   x:%12.2f dpi\n", " Résolution                   x:%12s dpi\n",
                    image.maxx, image.sizex);
    resolution_line("                              y:%12.2f dpi\n", "                              y:%12s dpi\n",
                    image.maxy, image.sizey);
    con_printf(" Première ligne à calculer     :%9ld\n", static_cast<long>(image.firstline));
    con_printf(" Dernière ligne à calculer     :%9ld\n", static_cast<long>(image.lastline));
    con_printf(" Prochain point à calculer    x:%9ld\n", static_cast<long>(image.nextx));
    con_printf("                              y:%9ld\n", static_cast<long>(image.nexty));
    // 32-bit arithmetic, wrapping as the saved numbers may make it.
    const int32_t remaining = static_cast<int32_t>(static_cast<uint32_t>(image.lastline) -
                                                   static_cast<uint32_t>(image.nexty) + 1u);
    con_printf(" Nombre de lignes restantes    :%9ld\n", static_cast<long>(remaining));
    con_printf(" Taille actuelle du fichier    :%9ld\n", static_cast<long>(image.size));
    if (image.comment[0] == '\0')
        con_puts(" Commentaire                   :Sans commentaire\n\n");
    else
        con_printf(" Commentaire   :%s\n\n", image.comment);
}

void completed(Image &image) {
    // A log gets a line for every tenth of the image and for the job's last
    // line; a terminal sees every line, rewritten in place.
    if (!con_is_tty()) {
        const int64_t y = image.nexty, lines = image.maxy;
        const bool new_tenth = lines <= 0 || y * 10 / lines != (y - 1) * 10 / lines;
        if (!new_tenth && y != static_cast<int64_t>(image.lastline) + 1) return;
    }
    char text[64];
    if (image.maxy > 0)
        std::snprintf(text, sizeof text, "Ligne n°%06ld    ;   %3.2f%%", static_cast<long>(image.nexty),
                      static_cast<double>(image.nexty) * 100.0 / static_cast<double>(image.maxy));
    else
        std::snprintf(text, sizeof text, "Ligne n°%06ld    ;   %3s%%", static_cast<long>(image.nexty), kUnknown);
    con_progress(4, text);
}

void finish(Image &image) {
    if (image.packing == 1) image.pos += 3;  // past the open record's count
    // A continued job starts on a fresh byte, so a job that is not done
    // resumes at its first pixel missing from the data file.
    if (!image.rgb && image.compteur > 0 && image.nexty <= image.lastline) back_to_whole_bytes(image);
    const std::size_t waiting = static_cast<std::size_t>(image.pos - image.dta);
    image.size += static_cast<uint32_t>(waiting);

    // The data first: the header is saved only over data that holds every
    // byte it counts.  A job whose files cannot both be written whole leaves
    // neither (gestfich.h).
    int data_error = 0;
    if (std::fwrite(image.dta, 1, waiting, image.FDAT) != waiting || std::fflush(image.FDAT) != 0)
        data_error = errno ? errno : EIO;
    if (std::fclose(image.FDAT) != 0 && !data_error) data_error = errno;
    image.FDAT = nullptr;
    job_closed(image);
    if (data_error) fail_job_write(image, image.name, data_error);
    if (const int header_error = save_header(image)) fail_job_write(image, image.header, header_error);

    initialisation(image);
    std::free(image.dta);
    image.dta = nullptr;
    image.pos = nullptr;
    con_puts("\n");
}
