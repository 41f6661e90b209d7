#include "frachead/tile_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "geometry/mono_bmp.h"
#include "geometry/tile_files.h"
#include "platform/console.h"
#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/file_open.h"
#include "platform/keyboard.h"
#include "platform/output_file.h"
#include "tile/tile_bitmap.h"

namespace {

// A tile is 3.8 MB: a few large transfers instead of a thousand small ones.
// Short of memory, a smaller buffer, and failing that the stream's own.
constexpr std::size_t kStreamBuffers[] = {std::size_t{1} << 20, std::size_t{64} << 10};

// Gives `stream` a large buffer of its own, the largest that can be had.
std::unique_ptr<char[]> buffer_stream(std::FILE *stream) {
    for (const std::size_t size : kStreamBuffers) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (buffer && std::setvbuf(stream, buffer.get(), _IOFBF, size) == 0) return buffer;
    }
    return nullptr;
}

// Closes the data file on every way out.
struct DataFile {
    std::FILE *stream;
    ~DataFile() {
        if (stream) std::fclose(stream);
    }
};

}  // namespace

BmpHeader load_template(const char *path) {
    BmpHeader header{};
    std::FILE *in = open_regular_for_reading(path);
    if (!in) fail(kExitTemplate, "Ouverture du modèle '%s' impossible : %s", path, file_error_text(errno));
    errno = 0;
    const std::size_t got = std::fread(header.data(), 1, header.size(), in);
    const bool error = std::ferror(in) != 0;
    const int saved_errno = errno ? errno : EIO;
    std::fclose(in);
    if (error) fail(kExitTemplate, "Lecture du modèle '%s' impossible : %s", path, file_error_text(saved_errno));
    // A template that cannot give all 62 bytes would leave part of the header
    // undefined.
    if (got < header.size())
        fail(kExitTemplate, "Le modèle '%s' ne contient que %zu octets : il en faut %zu", path, got, header.size());
    const std::string fault = template_fault(header);
    if (!fault.empty()) fail(kExitTemplate, "Modèle '%s' refusé : %s.", path, fault.c_str());
    return header;
}

uint32_t write_tile_page(const Image &image, const TileWindow &tile, const BmpHeader &page_header) {
    DataFile data{open_regular_for_reading(image.name)};
    if (!data.stream) fail_data_file(image.name, errno);
    const auto data_buffer = buffer_stream(data.stream);

    const std::string name = tile_file_name(tile.number);
    OutputFile bitmap;
    if (!bitmap.open(name))
        fail(kExitBitmap, "Création du fichier '%s' impossible : %s", name.c_str(), file_error_text(errno));
    const auto bitmap_buffer = buffer_stream(bitmap.stream());

    const TileBitmapResult written =
        write_tile_bitmap(data.stream, page_header, tile.LX, tile.LY, bitmap.stream());
    // A bitmap that failed half-way never appears under its name.
    if (written.no_memory || written.write_error) bitmap.discard();
    if (written.no_memory) {
        const std::string what = std::string(kBitmapRowsWhat) + " '" + name + "'";
        fail_no_memory(what.c_str());
    }
    if (written.write_error) fail_write(name.c_str(), written.write_error);
    if (const int error = bitmap.commit()) fail_write(name.c_str(), error);

    if (tile.LY < 0 || written.rows != static_cast<uint32_t>(tile.LY)) {
        if (con_line_open()) con_puts("\n");
        con_puts("Probleme nb de lignes\n");
        con_flush();
        wait_for_key();
    }
    return written.rows;
}

PagePicture::PagePicture(std::shared_ptr<const LineBatch> lines, const BmpHeader &page_header)
    : lines_(std::move(lines)), clear_is_ink_(clear_pixels_are_ink(page_header.data())) {}

bool PagePicture::ready(int first, int end) const {
    const LineBatch &l = *lines_;
    // Row y is the data file's row lines - 1 - y, filtered with the rows on
    // either side of it.
    const int32_t from = std::max(0, l.lines - end - 1), to = std::min(l.lines, l.lines - first + 1);
    for (int32_t k = from; k < to; ++k)
        if (!l.ready[k].load(std::memory_order_acquire)) return false;
    return true;
}

void PagePicture::make(uint8_t *rows, int first, int end) const {
    const LineBatch &l = *lines_;
    const uint16_t length = static_cast<uint16_t>(l.row_bytes);
    for (int y = first; y < end; ++y) {
        // The page's rows are the data file's, bottom row first.
        const int32_t k = l.lines - 1 - y;
        const bool edge = k == 0 || k == l.lines - 1;
        uint8_t *out = rows + static_cast<std::size_t>(y - first) * length;
        page_row(edge ? nullptr : l.row(k - 1), l.row(k), edge ? nullptr : l.row(k + 1), length, edge, out);
        if (clear_is_ink_)
            for (uint16_t b = 0; b < length; ++b) out[b] = static_cast<uint8_t>(~out[b]);
    }
}
