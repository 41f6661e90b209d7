// Job opening: a new job from the description file or the console, or an
// interrupted one from its header file.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "inclus/gestfich.h"
#include "platform/allocation_seam.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/file_open.h"
#include "platform/line_input.h"

using namespace gestfich_detail;

namespace {

const char kTitle[] = "             Gestionnaire d'images\n";

// A console answer into `buf`; an ended input gives an empty answer.
void answer(char *buf, std::size_t size) {
    con_flush();
    read_line(buf, size, stdin);
}

void get_extension(std::FILE *defs, char (&ext)[80]) {
    if (defs) {
        read_description_line(defs, 1, ext);
    } else {
        con_clear();
        con_puts(kTitle);
        con_puts("\n");
        con_puts("Quel est l'extension de cette image ?...\n");
        answer(ext, sizeof ext);
    }
    // Three characters at most, and a shorter line ends at its line end
    // rather than taking it into the file names.
    ext[3] = '\0';
    ext[std::strcspn(ext, "\r\n")] = '\0';
    if (!ext[0]) fail(kExitDataFile, "Aucune extension d'image n'a été donnée.");
    if (std::strchr(ext, '/')) fail(kExitDataFile, "Extension d'image '%s' refusée : elle contient '/'.", ext);
}

[[noreturn]] void header_unreadable(const Image &image, int error) {
    fail(kExitDataFile, "Lecture de l'en-tête de travail '%s' impossible : %s", image.header,
         file_error_text(error));
}

// Reads the saved job over the record; true when there is one.  Only a
// header that is not there makes a new job: one that cannot be read is a
// failure, never a silent fresh start.
bool read_saved_job(Image &image) {
    image.FHEAD = open_regular_for_reading(image.header);
    if (!image.FHEAD) {
        if (errno == ENOENT) return false;
        header_unreadable(image, errno);
    }
    uint8_t bytes[kJobHeaderSize];
    errno = 0;
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, image.FHEAD);
    const bool read_error = std::ferror(image.FHEAD) != 0;
    const int error = errno ? errno : EIO;
    std::fclose(image.FHEAD);
    image.FHEAD = nullptr;
    if (read_error) header_unreadable(image, error);
    // A short header would leave the job half made of the previous record.
    if (got != sizeof bytes)
        fail(kExitDataFile, "En-tête de travail '%s' refusé : %zu octets au lieu de %d.", image.header, got,
             kJobHeaderSize);
    decode_header(bytes, image);
    return true;
}

void continue_job(Image &image) {
    if (image.nexty > image.lastline) fail(kExitJobFinished, "Image déja terminée");
    // Appending goes on from the data already computed: a data file that is
    // gone is a failure, not a fresh start.
    image.FDAT = open_for_appending(image.name);
    if (!image.FDAT) fail_data_file(image.name, errno);
}

void new_job(Image &image, std::FILE *defs) {
    char parametres[80];
    if (defs) {
        read_description_line(defs, 2, parametres);
    } else {
        con_puts("Veuillez entrer consécutivement:\n");
        con_puts("La définition graphique en x et en y\n");
        con_puts("La première ligne à calculer\n");
        con_puts("La dernière ligne à calculer\n");
        con_puts("La taille de l'image sur x en cm\n");
        con_puts("La taille de l'image sur y en cm\n");
        answer(parametres, sizeof parametres);
    }
    // A number that is missing leaves its field as it was.
    long maxx = image.maxx, maxy = image.maxy, firstline = image.firstline, lastline = image.lastline;
    std::sscanf(parametres, "%ld %ld %ld %ld %f %f", &maxx, &maxy, &firstline, &lastline, &image.sizex, &image.sizey);
    image.maxx = static_cast<int32_t>(maxx);
    image.maxy = static_cast<int32_t>(maxy);
    image.firstline = static_cast<int32_t>(firstline);
    image.lastline = static_cast<int32_t>(lastline);

    std::memset(image.comment, 0, sizeof image.comment);
    if (defs) {
        read_description_line(defs, 3, image.comment);
    } else {
        con_puts("Veuillez entrer un commentaire représentatif de l'image (60 caractères maxi).\n");
        con_puts("Commentaire:");
        answer(image.comment, sizeof image.comment);
    }

    image.nextx = 0;
    image.nexty = image.firstline;
    image.size = 0;
    // Whatever stands under the name goes first, links included: the file
    // is made anew, so nothing outside is ever written through it.
    image.FDAT = create_afresh(image.name);
    if (!image.FDAT) fail_data_file(image.name, errno);
}

// The description file, closed on every way out of `prepare`.  Only a file
// that is not there hands the questions to the console; one that is there
// but cannot be read (or is no regular file) stops the run.
struct Description {
    std::FILE *file = open_regular_for_reading(kJobDescriptionFile);
    Description() {
        if (!file && errno != ENOENT)
            fail(kExitDataFile, "Ouverture du fichier '%s' impossible : %s", kJobDescriptionFile,
                 file_error_text(errno));
    }
    ~Description() {
        if (file) std::fclose(file);
    }
};

}  // namespace

void prepare(Image &image) {
    image.dta = allocation_refused(kJobBufferWhat) ? nullptr : static_cast<uint8_t *>(std::malloc(kJobBufferSize));
    if (!image.dta) fail_no_memory(kJobBufferWhat);
    image.pos = image.dta;

    {
        Description defs;
        char ext[80];
        get_extension(defs.file, ext);
        name_job_files(image, ext);

        if (read_saved_job(image))
            continue_job(image);
        else
            new_job(image, defs.file);
    }

    image.pos = image.dta;
    image.packing = 0;
    image.compteur = 0;
    image.current_color = {0, 0, 0};
    image.rgb = false;
    job_opened(image);
}
