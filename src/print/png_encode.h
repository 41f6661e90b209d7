// An 8-bit grey picture as the bytes of a PNG file.
#pragma once

#include <cstddef>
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
    ~GreyPng();
    GreyPng(const GreyPng &) = delete;
    GreyPng &operator=(const GreyPng &) = delete;

    // The next `count` rows, `width` grey levels each; false, then and from
    // then on, when memory ran out.
    bool add_rows(const uint8_t *rows, int count);

    // The whole file once every row was added; empty when memory ran out.
    std::vector<uint8_t> finish();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The same picture in bands that are compressed apart, each on any thread,
// then written in order to a file as they come: for a picture too large to
// keep in memory or to compress on one thread in reasonable time.  The rows are the same, unfiltered, at the same level
// of zlib, but each band starts its compression afresh (the file is a few
// per mille larger than GreyPng's, and its bytes differ).
//
//   BandedGreyPng png(width, height, out);     // the header, written
//   BandedGreyPng::Band band;
//   band.rows(width, count)[...] = grey;       // a row's grey after its filter byte
//   BandedGreyPng::compress(band, last);       // on any thread
//   png.write(band);                           // in order, every row once
//   int error = png.finish();
class BandedGreyPng {
public:
    struct Band {
        std::vector<uint8_t> filtered;  // each row led by its filter byte (0: none)
        int count = 0;                  // rows
        std::vector<uint8_t> compressed;
        uint32_t adler = 1;  // of `filtered`
        bool ok = false;

        // Room for `count` rows of `width` grey levels, their filter bytes
        // set; the first row's grey at the result, rows width + 1 apart.  May
        // throw std::bad_alloc.
        uint8_t *rows(int width, int count);
    };

    BandedGreyPng(int width, int height, std::FILE *out);

    // Compresses the band's rows, the picture's `last` ones or not; false
    // when memory ran out.
    static bool compress(Band &band, bool last);

    // The next band, compressed; false, then and from then on, when a write
    // failed or the band is not.
    bool write(const Band &band);

    // The file's end, every row written: 0, or the errno of the write that
    // failed (ENOMEM for a band that memory did not allow, EIO when rows
    // are missing).
    int finish();

private:
    bool chunk(const char *type, const uint8_t *data, std::size_t length);

    int width_, height_, rows_ = 0;
    std::FILE *out_;
    int error_ = 0;
    uint32_t adler_ = 1;
};

// `width` x `height` grey levels, rows from the top; empty only when memory
// ran out.
std::vector<uint8_t> encode_png_grey(const std::vector<uint8_t> &grey, int width, int height);

// The compressed rows of a PNG file as a PDF image takes them: its IDAT
// chunks' data, one zlib stream of rows each led by its PNG filter byte,
// which /FlateDecode with /Predictor 15 decodes.  Empty for bytes that are
// not a PNG file.
std::vector<uint8_t> png_image_data(const std::vector<uint8_t> &png);
