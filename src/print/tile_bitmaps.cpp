/*
 * Opens tile bitmaps from a directory, refuses those that do not match the layout, and loads their
 * pixels with the top row first and ink as set bits. Checking and loading both go through
 * open_checked, so they accept the same files and word their refusals alike. Failures come back as
 * a message for the caller to print.
 */
#include "print/tile_bitmaps.h"

#include <cerrno>

#include "geometry/mono_bmp.h"
#include "geometry/tile_files.h"
#include "platform/file_open.h"

namespace {

// Closes the stream on every way out, including the early refusals.
struct File {
    std::FILE *stream;
    ~File() {
        if (stream) std::fclose(stream);
    }
};

}  // namespace

TileBitmaps::TileBitmaps(std::string directory, const PosterLayout &layout)
    : directory_(std::move(directory)), width_(layout.tile_width), height_(layout.tile_height) {}

std::string TileBitmaps::path(int number) const {
    const std::string name = tile_file_name(number);
    // An empty directory must not become "/name", which would point at the root.
    return directory_.empty() || directory_ == "." ? name : directory_ + "/" + name;
}

std::FILE *TileBitmaps::open_checked(int number, uint8_t *h, std::string &message) const {
    const std::string file = path(number);
    const auto refuse = [&](const std::string &why) -> std::FILE * {
        message = "Page '" + file + "' refusée : " + why;
        return nullptr;
    };
    before_open(file);
    unsigned long long size = 0;
    File in{open_regular_with_size(file.c_str(), size)};
    if (!in.stream) return refuse(errno == ENOENT ? "absente" : file_error_text(errno));
    // Rows are width / 8 bytes with no padding: 6400 x 100 pixels take 80000 bytes after the
    // header. The product is taken in 64 bits so that large tiles do not overflow an int.
    const unsigned long long expected =
        kBmpHeaderSize + static_cast<unsigned long long>(width_) / 8 * static_cast<unsigned long long>(height_);
    if (size != expected) return refuse(std::to_string(size) + " octets au lieu de " + std::to_string(expected));
    // Cleared so that an older errno is not reported as the reason for this read's failure.
    errno = 0;
    if (std::fread(h, 1, kBmpHeaderSize, in.stream) != kBmpHeaderSize)
        return refuse(std::ferror(in.stream) ? file_error_text(errno ? errno : EIO)
                                             : "fichier raccourci pendant la lecture");
    std::string fault = mono_bmp_fault(h);
    const int32_t width = static_cast<int32_t>(bmp_get32(h + kBmpWidthAt));
    // Read as signed: a negative height, BMP's mark for rows stored from the top, cannot equal
    // height_, and load relies on the bottom row coming first.
    const int32_t height = static_cast<int32_t>(bmp_get32(h + kBmpHeightAt));
    if (fault.empty() && (width != width_ || height != height_))
        fault = "elle fait " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (!fault.empty())
        return refuse("ce n'est pas une page BMP de " + std::to_string(width_) + " x " + std::to_string(height_) +
                      " pixels à 1 bit par pixel : " + fault);
    // The open stream passes to the caller, placed just after the header; clearing the member
    // keeps the destructor from closing it.
    std::FILE *stream = in.stream;
    in.stream = nullptr;
    return stream;
}

// Looks at the size and header only; a pixel read can still fail later in load.
bool TileBitmaps::check(int number, std::string &message) const {
    uint8_t h[kBmpHeaderSize];
    File in{open_checked(number, h, message)};
    return in.stream != nullptr;
}

// When the file is refused, the picture is left untouched; when a row cannot be read, it is left
// partly filled, so its contents count only on true.
bool TileBitmaps::load(int number, TilePicture &picture, std::string &message) const {
    uint8_t h[kBmpHeaderSize];
    File in{open_checked(number, h, message)};
    if (!in.stream) return false;
    const std::string file = path(number);
    picture.width = width_;
    picture.height = height_;
    picture.bits.assign(picture.row_bytes() * static_cast<std::size_t>(height_), 0);
    // The file holds the picture's bottom row first.
    for (int y = height_ - 1; y >= 0; --y) {
        errno = 0;
        if (std::fread(picture.row(y), 1, picture.row_bytes(), in.stream) != picture.row_bytes()) {
            message = "Lecture de la page '" + file + "' impossible : " +
                      (std::ferror(in.stream) ? file_error_text(errno ? errno : EIO)
                                              : "fichier raccourci pendant la lecture");
            return false;
        }
    }
    // Ink is whichever bit the palette shows darker; the shipped template
    // shows clear pixels black.
    if (clear_pixels_are_ink(h))
        for (uint8_t &byte : picture.bits) byte = static_cast<uint8_t>(~byte);
    return true;
}
