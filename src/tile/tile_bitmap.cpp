#include "tile/tile_bitmap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "tile/extrude.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/keyboard.h"

namespace {

const char kTemplateName[] = "refhead.bmp";
constexpr std::size_t kHeaderSize = 62;
// A tile is 3.8 MB: a few large transfers instead of a thousand small ones.
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;

using Bytes = std::unique_ptr<uint8_t[]>;

// Zero-filled, so that bytes no read reaches are clear pixels and never the
// leftovers of another row.  Stops the run, silently, when the heap is
// exhausted: nothing more useful than the status can be said then.
Bytes row_buffer(std::size_t length) {
    Bytes row(new (std::nothrow) uint8_t[length]());
    if (!row) fail_quietly(kExitNoMemory);
    return row;
}

// Gives `stream` a large buffer of its own; without one it keeps the default.
std::unique_ptr<char[]> buffer_stream(std::FILE *stream) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBuffer]);
    if (buffer && std::setvbuf(stream, buffer.get(), _IOFBF, kStreamBuffer) != 0) buffer.reset();
    return buffer;
}

// Reads up to `length` bytes; the rest of the row is cleared.
std::size_t read_row(std::FILE *in, uint8_t *row, std::size_t length) {
    const std::size_t got = std::fread(row, 1, length, in);
    std::memset(row + got, 0, length - got);
    return got;
}

// The first and last 24 pixels of a row; a row narrower than six bytes is
// cleared as far as it goes.
void clear_border(uint8_t *row, std::size_t length) {
    const std::size_t n = length < 3 ? length : 3;
    std::memset(row, 0, n);
    std::memset(row + length - n, 0, n);
}

struct Bitmap {
    std::FILE *out;
    const char *name;

    void write(const uint8_t *bytes, std::size_t count) {
        if (std::fwrite(bytes, 1, count, out) != count) failed();
    }
    // Written only once the flush and the close succeeded.
    void close() {
        const bool flushed = std::fflush(out) == 0;
        const int saved_errno = errno;
        const bool closed = std::fclose(out) == 0;
        out = nullptr;
        if (!flushed) errno = saved_errno;
        if (!flushed || !closed) failed();
    }
    // A bitmap cut short would still announce every row in its header: it
    // goes, rather than pass for a page.
    [[noreturn]] void failed() {
        const int error = errno;
        if (out) std::fclose(out);
        out = nullptr;
        std::remove(name);
        fail_write(name, error);
    }
};

// The template's first 62 bytes; a template that cannot give them all would
// leave part of the header undefined, so it is refused.
void read_template(uint8_t (&header)[kHeaderSize]) {
    std::FILE *in = std::fopen(kTemplateName, "rb");
    if (!in) fail(kExitTemplate, "Ouverture du modèle '%s' impossible : %s", kTemplateName, std::strerror(errno));
    errno = 0;
    const std::size_t got = std::fread(header, 1, kHeaderSize, in);
    const bool error = std::ferror(in) != 0;
    const int saved_errno = errno;
    std::fclose(in);
    if (error)
        fail(kExitTemplate, "Lecture du modèle '%s' impossible : %s", kTemplateName, std::strerror(saved_errno));
    if (got < kHeaderSize)
        fail(kExitTemplate, "Le modèle '%s' ne contient que %zu octets : il en faut %zu", kTemplateName, got,
             kHeaderSize);
}

}  // namespace

void write_tile_bitmap(Image &image, int32_t LX, int32_t LY) {
    image.FDAT = std::fopen(image.name, "rb");
    if (!image.FDAT) fail(kExitDataFile, "Ouverture du fichier de données 'IMAGE.***' impossible");
    const auto data_buffer = buffer_stream(image.FDAT);

    const std::size_t name_length = std::strlen(image.name);
    const char *number = image.name + (name_length < 3 ? 0 : name_length - 3);
    char fouts[13];
    std::snprintf(fouts, sizeof fouts, "img%s.bmp", number);

    uint8_t header[kHeaderSize];
    read_template(header);

    Bitmap bitmap{std::fopen(fouts, "wb"), fouts};
    if (!bitmap.out) fail(kExitBitmap, "Création du fichier '%s' impossible : %s", fouts, std::strerror(errno));
    const auto bitmap_buffer = buffer_stream(bitmap.out);

    // Width and height as their low 16 bits; bytes 20, 21, 24 and 25 stay as
    // the template has them.
    const uint32_t width = static_cast<uint32_t>(LX), height = static_cast<uint32_t>(LY);
    header[18] = static_cast<uint8_t>(width);
    header[19] = static_cast<uint8_t>(width >> 8);
    header[22] = static_cast<uint8_t>(height);
    header[23] = static_cast<uint8_t>(height >> 8);
    bitmap.write(header, kHeaderSize);

    tree_lines lines;
    lines.active = 0;
    lines.length = static_cast<uint16_t>(LX / 8);
    const std::size_t length = lines.length;
    Bytes line = row_buffer(length);
    Bytes ring[3];
    for (int s = 0; s < 3; ++s) {
        ring[s] = row_buffer(length);
        lines.c[s] = ring[s].get();
    }

    // Rows read so far.  Wider than the row count a tile can hold, so that
    // no file length wraps round to LY.
    uint32_t k = 1;
    read_row(image.FDAT, lines.c[0], length);
    while (read_row(image.FDAT, line.get(), length) != 0) {
        std::memcpy(lines.c[(lines.active + 1) % 3], line.get(), length);
        if (k == 1) {
            // The ring keeps the first row as it was read: it is the row above
            // the second one.
            std::memcpy(line.get(), lines.c[lines.active], length);
            clear_border(line.get(), length);
        } else {
            extrude(&lines, line.get());
        }
        bitmap.write(line.get(), length);
        lines.active = static_cast<uint16_t>((lines.active + 1) % 3);
        ++k;
    }
    clear_border(lines.c[lines.active], length);
    bitmap.write(lines.c[lines.active], length);

    if (LY < 0 || k != static_cast<uint32_t>(LY)) {
        if (con_line_open()) con_puts("\n");
        con_puts("Probleme nb de lignes\n");
        con_flush();
        wait_for_key();
    }

    line.reset();
    for (auto &row : ring) row.reset();
    std::fclose(image.FDAT);
    image.FDAT = nullptr;
    bitmap.close();
}
