/*
 * Runs libtiff's Group 4 encoder and decoder over a TIFF file held in memory. Encoding writes the
 * picture as a one-strip TIFF, closes it, then reopens the same bytes to find and copy out that
 * strip. Decoding goes the other way: it stores the given bytes as the strip, then reopens the
 * file to read the rows. Both share the callbacks, which find their MemoryFile through the client
 * handle, and both must close the writing handle before they reopen.
 */
#include "g4_reference.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>

#include <tiffio.h>

namespace {

// libtiff reads and writes a TIFF file; this one lives in memory.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    toff_t at = 0;
};

MemoryFile &file_of(thandle_t handle) { return *static_cast<MemoryFile *>(handle); }

tmsize_t read_proc(thandle_t handle, void *buffer, tmsize_t size) {
    MemoryFile &f = file_of(handle);
    // The position may lie past the end, which reads as end of file. Near the end the count is
    // short: at 8 of 10 bytes, a request for 4 returns 2.
    if (f.at >= f.bytes.size()) return 0;
    const tmsize_t n = std::min<tmsize_t>(size, static_cast<tmsize_t>(f.bytes.size() - f.at));
    std::memcpy(buffer, f.bytes.data() + f.at, static_cast<std::size_t>(n));
    f.at += static_cast<toff_t>(n);
    return n;
}

tmsize_t write_proc(thandle_t handle, void *buffer, tmsize_t size) {
    MemoryFile &f = file_of(handle);
    const std::size_t end = static_cast<std::size_t>(f.at) + static_cast<std::size_t>(size);
    try {
        // Growth is only to the end of this write, and a gap left by a seek is filled with zeros.
        // A write inside the file keeps its length, as when libtiff goes back to fill in a
        // directory offset.
        if (end > f.bytes.size()) f.bytes.resize(end);
    } catch (const std::bad_alloc &) {
        return 0;  // libtiff's own failure, with no exception through its C frames
    }
    std::memcpy(f.bytes.data() + f.at, buffer, static_cast<std::size_t>(size));
    f.at = end;
    return size;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile &f = file_of(handle);
    if (whence == SEEK_SET) f.at = offset;
    else if (whence == SEEK_CUR) f.at += offset;
    else f.at = f.bytes.size() + offset;
    return f.at;
}

// The MemoryFile belongs to the caller, so its bytes outlive TIFFClose and can be opened again.
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return file_of(handle).bytes.size(); }
// Returning 0 refuses the mapping, so libtiff uses the read and seek callbacks.
int map_proc(thandle_t, void **, toff_t *) { return 0; }
void unmap_proc(thandle_t, void *, toff_t) {}

// The tests look at results, not at libtiff's messages on standard error.
void quiet(const char *, const char *, va_list) {}

TIFF *open_memory(MemoryFile &file, const char *mode) {
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetWarningHandler(quiet);
        TIFFSetErrorHandler(quiet);
    });
    // The bytes stay and only the position is reset, so a reopened file is read from its header.
    file.at = 0;
    return TIFFClientOpen("g4", mode, &file, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                          unmap_proc);
}

// A one-strip Group 4 picture, a set bit black.
void set_fields(TIFF *tif, int width, int height) {
    // TIFFSetField is variadic: the casts pass the type it takes back out for these tags.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    // Rows per strip equal to the height puts the whole picture in strip 0, the only one both
    // functions below handle.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
}

}  // namespace

bool reference_encode_g4(const TilePicture &picture, std::vector<uint8_t> &out) {
    MemoryFile file;
    TIFF *tif = open_memory(file, "w");
    if (!tif) return false;
    set_fields(tif, picture.width, picture.height);
    std::vector<uint8_t> row(picture.row_bytes());
    bool ok = true;
    for (int y = 0; y < picture.height && ok; ++y) {
        // libtiff may scribble on the row it is given.
        std::memcpy(row.data(), picture.row(y), row.size());
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    if (!ok) return false;

    // Only the single strip is kept.
    tif = open_memory(file, "r");
    // These arrays belong to the TIFF handle, so they must be used before it is closed.
    uint64_t *offsets = nullptr, *counts = nullptr;
    ok = tif && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
         TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && offsets && counts &&
         offsets[0] + counts[0] <= file.bytes.size();
    // `out` is replaced only on success; a failure leaves it as it was.
    if (ok) out.assign(file.bytes.begin() + offsets[0], file.bytes.begin() + offsets[0] + counts[0]);
    if (tif) TIFFClose(tif);
    return ok;
}

bool reference_decode_g4(const std::vector<uint8_t> &g4, int width, int height, TilePicture &picture) {
    // The bytes as the strip of a file, then the file read row by row.
    MemoryFile file;
    TIFF *tif = open_memory(file, "w");
    if (!tif) return false;
    set_fields(tif, width, height);
    // A raw strip is stored without being encoded, so the Group 4 codes are first interpreted when
    // the rows are read.
    bool ok = TIFFWriteRawStrip(tif, 0, const_cast<uint8_t *>(g4.data()), static_cast<tmsize_t>(g4.size())) ==
                  static_cast<tmsize_t>(g4.size()) &&
              TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    if (!ok) return false;

    tif = open_memory(file, "r");
    if (!tif) return false;
    picture.width = width;
    picture.height = height;
    // The size comes from the width just set, and row(y) needs the storage in place. If decoding
    // stops early, the rows not reached stay zero, which is white.
    picture.bits.assign(picture.row_bytes() * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height && ok; ++y) ok = TIFFReadScanline(tif, picture.row(y), static_cast<uint32_t>(y), 0) == 1;
    TIFFClose(tif);
    return ok;
}
