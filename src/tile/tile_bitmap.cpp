#include "tile/tile_bitmap.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "platform/allocation_seam.h"
#include "tile/extrude.h"

namespace {

using Bytes = std::unique_ptr<uint8_t[]>;

// Zero-filled, so that bytes no read reaches are clear pixels and never the
// leftovers of another row.
Bytes row_buffer(std::size_t length) {
    if (allocation_refused(kBitmapRowsWhat)) return nullptr;
    return Bytes(new (std::nothrow) uint8_t[length]());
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

}  // namespace

void page_row(const uint8_t *above, const uint8_t *row, const uint8_t *below, uint16_t length, bool edge,
              uint8_t *out) {
    if (edge) {
        std::memcpy(out, row, length);
        clear_border(out, length);
        return;
    }
    // extrude takes the ring: the current row, the one below, the one above.
    const tree_lines ring{{const_cast<uint8_t *>(above), const_cast<uint8_t *>(row), const_cast<uint8_t *>(below)},
                          length, 1};
    extrude(&ring, out);
}

TileBitmapResult write_tile_bitmap(std::FILE *data, const BmpHeader &tmpl, int32_t LX, int32_t LY,
                                   std::FILE *out) {
    TileBitmapResult result;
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
    if (!line || !ring[0] || !ring[1] || !ring[2]) {
        result.no_memory = true;
        return result;
    }
    const auto write = [&](const uint8_t *bytes, std::size_t count) {
        if (std::fwrite(bytes, 1, count, out) == count) return true;
        result.write_error = errno ? errno : EIO;
        return false;
    };

    BmpHeader header = tmpl;
    patch_tile_size(header, LX, LY);
    if (!write(header.data(), header.size())) return result;

    // Rows read so far.  Wider than the row count a tile can hold, so that no
    // file length wraps round to LY.
    uint32_t k = 1;
    read_row(data, lines.c[0], length);
    while (read_row(data, line.get(), length) != 0) {
        std::memcpy(lines.c[(lines.active + 1) % 3], line.get(), length);
        // The ring keeps the first row as it was read: it is the row above
        // the second one.
        page_row(lines.c[(lines.active + 2) % 3], lines.c[lines.active], lines.c[(lines.active + 1) % 3],
                 lines.length, k == 1, line.get());
        if (!write(line.get(), length)) return result;
        result.rows = k;
        lines.active = static_cast<uint16_t>((lines.active + 1) % 3);
        ++k;
    }
    page_row(nullptr, lines.c[lines.active], nullptr, lines.length, true, line.get());
    if (!write(line.get(), length)) return result;
    result.rows = k;
    // A page cut short (or overlong) says how many rows it holds, in place of
    // the tile's height that went out first.
    if (LY < 0 || k != static_cast<uint32_t>(LY)) {
        state_rows(header, k, static_cast<uint32_t>(length));
        if (std::fseek(out, 0, SEEK_SET) != 0) {
            result.write_error = errno ? errno : EIO;
            return result;
        }
        if (!write(header.data(), header.size())) return result;
        if (std::fseek(out, 0, SEEK_END) != 0) result.write_error = errno ? errno : EIO;
    }
    return result;
}
