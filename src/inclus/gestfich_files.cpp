// The job description file, the job header's byte layout, the reports of
// the job files' failures, and the job that a memory failure closes first.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

#include "inclus/gestfich.h"
#include "platform/directory.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/file_open.h"

namespace gestfich_detail {

void read_description_line(std::FILE *defs, int line, char *buf) {
    // 79 characters at most: a longer line goes on in the next read, as the
    // description's line lengths leave room for.
    errno = 0;
    if (!std::fgets(buf, 80, defs)) {
        if (std::ferror(defs))
            fail(kExitDataFile, "Lecture du fichier '%s' impossible : %s", kJobDescriptionFile,
                 file_error_text(errno ? errno : EIO));
        fail(kExitDataFile, "Le fichier '%s' s'arrête avant sa ligne %d.", kJobDescriptionFile, line);
    }
    // A description written with CRLF line ends reads as one written with LF.
    const std::size_t length = std::strlen(buf);
    if (length >= 2 && buf[length - 2] == '\r' && buf[length - 1] == '\n') {
        buf[length - 2] = '\n';
        buf[length - 1] = '\0';
    }
}

namespace {

void put_u32(uint8_t *at, uint32_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

void put_u16(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t get_u32(const uint8_t *at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

uint16_t get_u16(const uint8_t *at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bits_float(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The text up to its zero, then zeros to the end of the field.
void put_text(uint8_t *at, const char *text, std::size_t size) {
    std::size_t length = 0;
    while (length < size && text[length]) ++length;
    std::memcpy(at, text, length);
    std::memset(at + length, 0, size - length);
}

// A text field without its zero loses its last byte to one; in any other
// field that byte lies behind the text.
void get_text(char *text, const uint8_t *at, std::size_t size) {
    std::memcpy(text, at, size);
    text[size - 1] = '\0';
}

// A field shown in a message: its bytes up to the zero or the field's end,
// anything unprintable as '?'.
void printable(char (&out)[16], const uint8_t *at, std::size_t size) {
    std::size_t k = 0;
    for (; k < size && k + 1 < sizeof out && at[k]; ++k)
        out[k] = at[k] < 0x20 || at[k] == 0x7f ? '?' : static_cast<char>(at[k]);
    out[k] = '\0';
}

constexpr std::size_t kCommentAt = 36, kNameAt = 126, kHeaderAt = 139, kNameSize = 13;

}  // namespace

bool is_bare_file_name(const char *field, std::size_t size) {
    const void *zero = std::memchr(field, 0, size);
    if (!zero) return false;
    const std::size_t length = static_cast<std::size_t>(static_cast<const char *>(zero) - field);
    if (length == 0 || std::memchr(field, '/', length)) return false;
    return std::strcmp(field, ".") != 0 && std::strcmp(field, "..") != 0;
}

void encode_header(const Image &image, uint8_t (&bytes)[kJobHeaderSize]) {
    put_u32(bytes + 0, static_cast<uint32_t>(image.maxx));
    put_u32(bytes + 4, static_cast<uint32_t>(image.maxy));
    put_u32(bytes + 8, static_cast<uint32_t>(image.firstline));
    put_u32(bytes + 12, static_cast<uint32_t>(image.lastline));
    put_u32(bytes + 16, float_bits(image.sizex));
    put_u32(bytes + 20, float_bits(image.sizey));
    put_u32(bytes + 24, static_cast<uint32_t>(image.nextx));
    put_u32(bytes + 28, static_cast<uint32_t>(image.nexty));
    put_u32(bytes + 32, image.size);
    put_text(bytes + kCommentAt, image.comment, sizeof image.comment);
    put_text(bytes + kNameAt, image.name, sizeof image.name);
    put_text(bytes + kHeaderAt, image.header, sizeof image.header);
    put_u16(bytes + 152, static_cast<uint16_t>(image.packing));
    put_u16(bytes + 154, static_cast<uint16_t>(image.compteur));
}

void get_comment(char (&comment)[sizeof Image::comment], const uint8_t (&bytes)[kJobHeaderSize]) {
    get_text(comment, bytes + kCommentAt, sizeof comment);
}

void decode_header(const uint8_t (&bytes)[kJobHeaderSize], Image &image) {
    // The saved names choose the files that the job appends to and saves
    // into: only names of the current directory are taken.
    for (std::size_t at : {kNameAt, kHeaderAt}) {
        if (!is_bare_file_name(reinterpret_cast<const char *>(bytes + at), kNameSize)) {
            char shown[16];
            printable(shown, bytes + at, kNameSize);
            fail(kExitDataFile, "En-tête de travail '%s' refusé : '%s' n'est pas un nom de fichier du répertoire courant.",
                 image.header, shown);
        }
    }
    image.maxx = static_cast<int32_t>(get_u32(bytes + 0));
    image.maxy = static_cast<int32_t>(get_u32(bytes + 4));
    image.firstline = static_cast<int32_t>(get_u32(bytes + 8));
    image.lastline = static_cast<int32_t>(get_u32(bytes + 12));
    image.sizex = bits_float(get_u32(bytes + 16));
    image.sizey = bits_float(get_u32(bytes + 20));
    image.nextx = static_cast<int32_t>(get_u32(bytes + 24));
    image.nexty = static_cast<int32_t>(get_u32(bytes + 28));
    image.size = get_u32(bytes + 32);
    get_comment(image.comment, bytes);
    get_text(image.name, bytes + kNameAt, sizeof image.name);
    get_text(image.header, bytes + kHeaderAt, sizeof image.header);
    image.packing = static_cast<int16_t>(get_u16(bytes + 152));
    image.compteur = get_u16(bytes + 154);
}

namespace {

// The job a memory failure closes first (gestfich.h).
Image *open_job = nullptr;

// Closes the open job with `finish`, so that its files agree.
void close_open_job() {
    Image *job = open_job;
    open_job = nullptr;
    if (!job || !job->FDAT) return;
    try {
        finish(*job);
    } catch (const std::bad_alloc &) {
        // Not even the header's few bytes: no job rather than one whose
        // files disagree.
        drop_job_files(*job);
    }
}

}  // namespace

void job_opened(Image &image) {
    open_job = &image;
    set_no_memory_hook(close_open_job);
}

void job_closed(const Image &image) {
    if (open_job == &image) open_job = nullptr;
}

void drop_job_files(Image &image) {
    if (image.FDAT) std::fclose(image.FDAT);
    image.FDAT = nullptr;
    job_closed(image);
    remove_file(image.name);
    remove_file(image.header);
}

void fail_job_write(Image &image, const char *file, int error) {
    drop_job_files(image);
    fail_write(file, error);
}

}  // namespace gestfich_detail

bool read_job_comment(const char *file, std::string &comment) {
    std::FILE *in = open_regular_for_reading(file);
    if (!in) return false;
    uint8_t bytes[kJobHeaderSize];
    const bool whole = std::fread(bytes, 1, sizeof bytes, in) == sizeof bytes;
    std::fclose(in);
    if (!whole) return false;
    char text[sizeof Image::comment];
    gestfich_detail::get_comment(text, bytes);
    comment = text;
    return true;
}
