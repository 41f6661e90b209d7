// The tiles' Group 4 bytes between their encoding and the writing of the
// PDF: a scratch file in the directory of the PDF, rather than memory (a
// 10 x 10 poster comes to some 30 MB of them), and rather than the system's
// temporary directory, which may itself be memory.  The file has no name
// while it is used (platform/scratch_file.h), so nothing of it is left
// whatever way the run ends.
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "print/pdf_writers.h"

class PageSpool : public EncodedTiles {
public:
    // A spool in `directory` ("" or "." for the current one); a failure to
    // create it is kept and reported by `error`.
    explicit PageSpool(const std::string &directory);
    ~PageSpool() override;
    PageSpool(const PageSpool &) = delete;
    PageSpool &operator=(const PageSpool &) = delete;

    // Keeps tile `number`'s bytes and their digest (pdf_writers.h
    // `tile_digest`, which the caller takes on whatever thread is free);
    // false when they cannot be written.
    bool store(int number, const std::vector<uint8_t> &bytes, std::string digest);

    bool read(int number, std::vector<uint8_t> &bytes, int &error) const override;
    std::string digest(int number) const override;

    // The first errno of creating or writing the spool, or 0.
    int error() const;

    // Bytes kept for tile `number` (0 when none).
    long size(int number) const;

private:
    mutable std::mutex mutex_;
    std::FILE *file_ = nullptr;
    int error_ = 0;
    long end_ = 0;
    struct Kept {
        long offset, length;
        std::string digest;
    };
    std::map<int, Kept> where_;
};
