// An 8-bit grey picture as the bytes of a PNG file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// The file made a few rows at a time, as they become known: each row goes
// to the compressor as it is added, so the bytes are those of
// encode_png_grey however the rows are handed over.
class GreyPng {
public:
    GreyPng(int width, int height);
    // The same with the bytes written to `out` as they come, rather than
    // kept: for a picture too large for memory.
    GreyPng(int width, int height, std::FILE *out);
    ~GreyPng();
    GreyPng(const GreyPng &) = delete;
    GreyPng &operator=(const GreyPng &) = delete;

    // The next `count` rows, `width` grey levels each; false, then and from
    // then on, when memory ran out (or, to a file, a write failed).
    bool add_rows(const uint8_t *rows, int count);

    // The whole file once every row was added; empty when memory ran out.
    std::vector<uint8_t> finish();
    // Written to a file: its end, once every row was added; 0, or the errno
    // of the write that failed (ENOMEM when memory ran out, EIO when rows
    // are missing).
    int finish_file();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// `width` x `height` grey levels, rows from the top; empty only when memory
// ran out.
std::vector<uint8_t> encode_png_grey(const std::vector<uint8_t> &grey, int width, int height);

// The compressed rows of a PNG file as a PDF image takes them: its IDAT
// chunks' data, one zlib stream of rows each led by its PNG filter byte,
// which /FlateDecode with /Predictor 15 decodes.  Empty for bytes that are
// not a PNG file.
std::vector<uint8_t> png_image_data(const std::vector<uint8_t> &png);
