#include "print/png_encode.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstring>
#include <new>

#include <png.h>
#include <zlib.h>

namespace {

// The rows of a preview: a line drawing on white, whose unfiltered rows at a
// quick level of zlib come out smaller than the defaults, in half the time.
constexpr int kLevel = 3;

void append(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    // No exception may cross libpng's C code: a failed allocation becomes
    // libpng's own error, once the exception is over.
    bool stored = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc &) {
        stored = false;
    }
    if (!stored) png_error(png, "out of memory");
}

void no_flush(png_structp) {}

// libpng reports its errors by a jump back to the setjmp of the call that
// made them; nothing with a destructor lives between the two.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

}  // namespace

struct GreyPng::Impl {
    png_structp png = nullptr;
    png_infop info = nullptr;
    int width, height, rows = 0;
    bool failed = false;
    std::vector<uint8_t> out;

    Impl(int w, int h) : width(w), height(h) {}
    ~Impl() {
        if (png) png_destroy_write_struct(&png, &info);
    }

    bool start() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info || setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, &out, append, no_flush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, kLevel);
        png_write_info(png, info);
        return true;
    }
    bool write(const uint8_t *grey, int count) {
        if (setjmp(png_jmpbuf(png))) return false;
        for (int y = 0; y < count; ++y)
            png_write_row(png, grey + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
        return true;
    }
    bool end() {
        if (setjmp(png_jmpbuf(png))) return false;
        png_write_end(png, info);
        return true;
    }
};

GreyPng::GreyPng(int width, int height) : impl_(new Impl(width, height)) { impl_->failed = !impl_->start(); }

GreyPng::~GreyPng() = default;

bool GreyPng::add_rows(const uint8_t *rows, int count) {
    Impl &m = *impl_;
    count = std::min(count, m.height - m.rows);
    if (!m.failed && count > 0) m.failed = !m.write(rows, count);
    m.rows += count;
    return !m.failed;
}

std::vector<uint8_t> GreyPng::finish() {
    Impl &m = *impl_;
    if (!m.failed && m.rows == m.height) m.failed = !m.end();
    if (m.failed || m.rows != m.height) return {};
    return std::move(m.out);
}

uint8_t *BandedGreyPng::Band::rows(int width, int rows_count) {
    const std::size_t stride = static_cast<std::size_t>(width) + 1;
    count = rows_count;
    filtered.resize(stride * static_cast<std::size_t>(rows_count));
    for (int y = 0; y < rows_count; ++y) filtered[static_cast<std::size_t>(y) * stride] = 0;
    return filtered.data() + 1;
}

bool BandedGreyPng::compress(Band &band, bool last) {
    band.ok = false;
    band.adler = static_cast<uint32_t>(adler32(1, band.filtered.data(), static_cast<uInt>(band.filtered.size())));
    z_stream z{};
    // Raw deflate: the zlib stream's header and check are the file's.
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    bool made = false;
    try {
        z.next_in = band.filtered.data();
        z.avail_in = static_cast<uInt>(band.filtered.size());
        // A band ends on a byte, so that the next one's blocks follow it;
        // the last ends the stream.  The room grows as the codes need it: a
        // band of paper takes a few hundred bytes.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        std::size_t used = 0;
        band.compressed.resize(std::size_t{1} << 14);
        for (;;) {
            z.next_out = band.compressed.data() + used;
            z.avail_out = static_cast<uInt>(band.compressed.size() - used);
            const int result = deflate(&z, flush);
            used = band.compressed.size() - z.avail_out;
            if (result == Z_STREAM_ERROR) break;
            if (last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) {
                made = true;
                break;
            }
            band.compressed.resize(2 * band.compressed.size());
        }
        band.compressed.resize(used);
    } catch (const std::bad_alloc &) {
    }
    deflateEnd(&z);
    band.ok = made;
    return made;
}

BandedGreyPng::BandedGreyPng(int width, int height, std::FILE *out) : width_(width), height_(height), out_(out) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto big_endian = [](uint8_t *at, uint32_t v) {
        for (int k = 0; k < 4; ++k) at[k] = static_cast<uint8_t>(v >> (24 - 8 * k));
    };
    // Width, height, 8 bits of grey, deflate, adaptive filters, no interlace.
    uint8_t header[13] = {};
    big_endian(header, static_cast<uint32_t>(width));
    big_endian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;
    errno = 0;
    if (std::fwrite(signature, 1, 8, out_) != 8) error_ = errno ? errno : EIO;
    chunk("IHDR", header, sizeof header);
    // The zlib stream's header: deflate with a 32 KB window, the level's
    // class (2 to 5: 1), and its check.
    const uint8_t zlib_header[2] = {0x78, 0x5E};
    chunk("IDAT", zlib_header, 2);
}

bool BandedGreyPng::chunk(const char *type, const uint8_t *data, std::size_t length) {
    if (error_) return false;
    uint8_t head[8], crc_bytes[4];
    for (int k = 0; k < 4; ++k) head[k] = static_cast<uint8_t>(length >> (24 - 8 * k));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    // (No data: crc32 of a null buffer would start the CRC afresh.)
    if (length) crc = crc32(crc, data, static_cast<uInt>(length));
    for (int k = 0; k < 4; ++k) crc_bytes[k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
    errno = 0;
    if (std::fwrite(head, 1, 8, out_) != 8 || (length && std::fwrite(data, 1, length, out_) != length) ||
        std::fwrite(crc_bytes, 1, 4, out_) != 4) {
        error_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

bool BandedGreyPng::write(const Band &band) {
    if (error_) return false;
    if (!band.ok) {
        error_ = ENOMEM;
        return false;
    }
    adler_ = static_cast<uint32_t>(
        adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.filtered.size())));
    rows_ += band.count;
    return chunk("IDAT", band.compressed.data(), band.compressed.size());
}

int BandedGreyPng::finish() {
    if (!error_ && rows_ != height_) error_ = EIO;
    const uint8_t check[4] = {static_cast<uint8_t>(adler_ >> 24), static_cast<uint8_t>(adler_ >> 16),
                              static_cast<uint8_t>(adler_ >> 8), static_cast<uint8_t>(adler_)};
    chunk("IDAT", check, 4);
    chunk("IEND", nullptr, 0);
    return error_;
}

std::vector<uint8_t> encode_png_grey(const std::vector<uint8_t> &grey, int width, int height) {
    GreyPng png(width, height);
    png.add_rows(grey.data(), height);
    return png.finish();
}

std::vector<uint8_t> png_image_data(const std::vector<uint8_t> &png) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin())) return {};
    std::vector<uint8_t> data;
    // Chunks: length (4, big-endian), type (4), data, CRC (4).
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = static_cast<std::size_t>(png[at]) << 24 | static_cast<std::size_t>(png[at + 1]) << 16 |
                                   static_cast<std::size_t>(png[at + 2]) << 8 | png[at + 3];
        if (at + 12 + length > png.size()) return {};
        if (std::equal(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8), "IDAT"))
            data.insert(data.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        at += 12 + length;
    }
    return data;
}
