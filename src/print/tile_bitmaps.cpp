#include "print/tile_bitmaps.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "geometry/tile_files.h"

namespace {

constexpr int kHeaderSize = 62;

uint32_t le16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

// Perceived brightness of a palette entry (blue, green, red), times 1000.
uint32_t brightness(const uint8_t *entry) { return 114u * entry[0] + 587u * entry[1] + 299u * entry[2]; }

struct File {
    std::FILE *stream;
    ~File() {
        if (stream) std::fclose(stream);
    }
};

}  // namespace

bool clear_pixels_are_ink(const uint8_t *header) { return brightness(header + 54) <= brightness(header + 58); }

TileBitmaps::TileBitmaps(std::string directory, const PosterLayout &layout)
    : directory_(std::move(directory)), width_(layout.tile_width), height_(layout.tile_height) {}

std::string TileBitmaps::path(int number) const {
    const std::string name = tile_file_name(number);
    return directory_.empty() || directory_ == "." ? name : directory_ + "/" + name;
}

bool TileBitmaps::check(int number, std::string &message) const {
    const std::string file = path(number);
    const auto refuse = [&](const std::string &why) {
        message = "Page '" + file + "' refusée : " + why;
        return false;
    };
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return refuse("absente");
    if (error) return refuse(error.message());
    if (status.type() != std::filesystem::file_type::regular) return refuse("ce n'est pas un fichier ordinaire");
    const auto size = std::filesystem::file_size(file, error);
    if (error) return refuse(error.message());
    const uintmax_t expected = kHeaderSize + static_cast<uintmax_t>(width_) / 8 * static_cast<uintmax_t>(height_);
    if (size != expected)
        return refuse(std::to_string(size) + " octets au lieu de " + std::to_string(expected));

    File in{std::fopen(file.c_str(), "rb")};
    if (!in.stream) return refuse(std::strerror(errno));
    uint8_t h[kHeaderSize];
    if (std::fread(h, 1, kHeaderSize, in.stream) != kHeaderSize)
        return refuse(std::ferror(in.stream) ? std::strerror(errno) : "fichier raccourci pendant la lecture");
    const bool shape = h[0] == 'B' && h[1] == 'M' && le32(h + 10) == kHeaderSize &&
                       le32(h + 18) == static_cast<uint32_t>(width_) &&
                       le32(h + 22) == static_cast<uint32_t>(height_) && le16(h + 26) == 1 && le16(h + 28) == 1 &&
                       le32(h + 30) == 0;
    if (!shape)
        return refuse("ce n'est pas une page BMP de " + std::to_string(width_) + " x " + std::to_string(height_) +
                      " pixels à 1 bit par pixel");
    return true;
}

bool TileBitmaps::load(int number, TilePicture &picture, std::string &message) const {
    if (!check(number, message)) return false;
    const std::string file = path(number);
    File in{std::fopen(file.c_str(), "rb")};
    uint8_t h[kHeaderSize];
    if (!in.stream || std::fread(h, 1, kHeaderSize, in.stream) != kHeaderSize) {
        message = "Lecture de la page '" + file + "' impossible : " + std::strerror(errno);
        return false;
    }
    picture.width = width_;
    picture.height = height_;
    picture.bits.assign(picture.row_bytes() * static_cast<std::size_t>(height_), 0);
    // The file holds the picture's bottom row first.
    for (int y = height_ - 1; y >= 0; --y) {
        if (std::fread(picture.row(y), 1, picture.row_bytes(), in.stream) != picture.row_bytes()) {
            message = "Lecture de la page '" + file + "' impossible : " +
                      (std::ferror(in.stream) ? std::strerror(errno) : "fichier raccourci pendant la lecture");
            return false;
        }
    }
    // Ink is whichever bit the palette shows darker; the shipped template
    // shows clear pixels black.
    if (clear_pixels_are_ink(h))
        for (uint8_t &byte : picture.bits) byte = static_cast<uint8_t>(~byte);
    return true;
}
