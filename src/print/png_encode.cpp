#include "print/png_encode.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <new>

#include <png.h>

namespace {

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

// To a file: the errno of a failed write is kept in the GreyPng.
struct FileSink {
    std::FILE *out;
    int error = 0;
};

void append_to_file(png_structp png, png_bytep data, png_size_t length) {
    auto *sink = static_cast<FileSink *>(png_get_io_ptr(png));
    errno = 0;
    if (std::fwrite(data, 1, length, sink->out) == length) return;
    sink->error = errno ? errno : EIO;
    png_error(png, "write failed");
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
    FileSink file{nullptr};

    Impl(int w, int h, std::FILE *to) : width(w), height(h) { file.out = to; }
    ~Impl() {
        if (png) png_destroy_write_struct(&png, &info);
    }

    bool start() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info || setjmp(png_jmpbuf(png))) return false;
        if (file.out)
            png_set_write_fn(png, &file, append_to_file, no_flush);
        else
            png_set_write_fn(png, &out, append, no_flush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A line drawing on white: unfiltered rows and a quick level of zlib
        // come out smaller than the defaults, in half the time.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, 3);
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

GreyPng::GreyPng(int width, int height) : impl_(new Impl(width, height, nullptr)) { impl_->failed = !impl_->start(); }

GreyPng::GreyPng(int width, int height, std::FILE *out) : impl_(new Impl(width, height, out)) {
    impl_->failed = !impl_->start();
}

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

int GreyPng::finish_file() {
    Impl &m = *impl_;
    if (!m.failed && m.rows == m.height) m.failed = !m.end();
    if (m.file.error) return m.file.error;
    if (m.failed) return ENOMEM;
    return m.rows == m.height ? 0 : EIO;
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
