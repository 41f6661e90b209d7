#include "frachead/tile_page.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "frachead/exit_status.h"
#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/keyboard.h"
#include "platform/output_file.h"
#include "tile/tile_bitmap.h"

namespace {

// A tile is 3.8 MB: a few large transfers instead of a thousand small ones.
constexpr std::size_t kStreamBuffer = std::size_t{1} << 20;

// Gives `stream` a large buffer of its own; without one it keeps the default.
std::unique_ptr<char[]> buffer_stream(std::FILE *stream) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStreamBuffer]);
    if (buffer && std::setvbuf(stream, buffer.get(), _IOFBF, kStreamBuffer) != 0) buffer.reset();
    return buffer;
}

// The template's first 62 bytes; a template that cannot give them all would
// leave part of the header undefined, so it is refused.
BmpHeader read_template(const char *path) {
    BmpHeader header{};
    std::FILE *in = std::fopen(path, "rb");
    if (!in) fail(kExitTemplate, "Ouverture du modèle '%s' impossible : %s", path, std::strerror(errno));
    errno = 0;
    const std::size_t got = std::fread(header.data(), 1, header.size(), in);
    const bool error = std::ferror(in) != 0;
    const int saved_errno = errno;
    std::fclose(in);
    if (error)
        fail(kExitTemplate, "Lecture du modèle '%s' impossible : %s", path, std::strerror(saved_errno));
    if (got < header.size())
        fail(kExitTemplate, "Le modèle '%s' ne contient que %zu octets : il en faut %zu", path, got,
             header.size());
    return header;
}

// Closes the data file on every way out.
struct DataFile {
    std::FILE *stream;
    ~DataFile() {
        if (stream) std::fclose(stream);
    }
};

}  // namespace

void write_tile_page(const Image &image, const TileWindow &tile, const char *template_path) {
    DataFile data{std::fopen(image.name, "rb")};
    if (!data.stream) fail_data_file(image.name, errno);
    const auto data_buffer = buffer_stream(data.stream);

    const BmpHeader header = read_template(template_path);

    char name[16];
    std::snprintf(name, sizeof name, "img%03d.bmp", tile.number);
    OutputFile bitmap;
    if (!bitmap.open(name)) fail(kExitBitmap, "Création du fichier '%s' impossible : %s", name, std::strerror(errno));
    const auto bitmap_buffer = buffer_stream(bitmap.stream());

    const TileBitmapResult written = write_tile_bitmap(data.stream, header, tile.LX, tile.LY, bitmap.stream());
    // A bitmap cut short would still announce every row in its header: it
    // never appears under its name.
    if (written.no_memory || written.write_error) bitmap.discard();
    if (written.no_memory) fail_quietly(kExitNoMemory);
    if (written.write_error) fail_write(name, written.write_error);
    if (const int error = bitmap.commit()) fail_write(name, error);

    if (tile.LY < 0 || written.rows != static_cast<uint32_t>(tile.LY)) {
        if (con_line_open()) con_puts("\n");
        con_puts("Probleme nb de lignes\n");
        con_flush();
        wait_for_key();
    }
}
