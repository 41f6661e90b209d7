#include "print/g4_encode.h"

#include <cstring>
#include <cstddef>
#include <mutex>
#include <new>

#include <tiffio.h>

namespace {

// libtiff writes a TIFF file; this one lives in memory, and only its single
// strip, the Group 4 data, is kept.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    toff_t at = 0;
};

MemoryFile &file_of(thandle_t handle) { return *static_cast<MemoryFile *>(handle); }

tmsize_t read_proc(thandle_t handle, void *buffer, tmsize_t size) {
    MemoryFile &f = file_of(handle);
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

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t handle) { return file_of(handle).bytes.size(); }
int map_proc(thandle_t, void **, toff_t *) { return 0; }
void unmap_proc(thandle_t, void *, toff_t) {}

// libtiff's warnings and errors would go to standard error; a memory file
// can fail only for want of memory, which the empty result says.
void quiet(const char *, const char *, va_list) {}

}  // namespace

bool encode_g4(const TilePicture &picture, std::vector<uint8_t> &out) {
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetWarningHandler(quiet);
        TIFFSetErrorHandler(quiet);
    });

    MemoryFile file;
    file.bytes.swap(out);
    file.bytes.clear();
    TIFF *tif = TIFFClientOpen("g4", "w", &file, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                               unmap_proc);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // A set bit is black: the ink.
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(picture.height));
    std::vector<uint8_t> row(picture.row_bytes());
    bool ok = true;
    for (int y = 0; y < picture.height && ok; ++y) {
        // libtiff may scribble on the row it is given.
        std::memcpy(row.data(), picture.row(y), row.size());
        ok = TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);

    // Where the single strip lies in the file: only it is kept.
    uint64_t offset = 0, length = 0;
    if (ok) {
        file.at = 0;
        tif = TIFFClientOpen("g4", "r", &file, read_proc, write_proc, seek_proc, close_proc, size_proc, map_proc,
                             unmap_proc);
        uint64_t *offsets = nullptr, *counts = nullptr;
        ok = tif && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) == 1 &&
             TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && offsets && counts &&
             offsets[0] + counts[0] <= file.bytes.size();
        if (ok) {
            offset = offsets[0];
            length = counts[0];
        }
        if (tif) TIFFClose(tif);
    }
    out.swap(file.bytes);
    if (!ok) return false;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(offset + length), out.end());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}
