// An 8-bit grey picture as the bytes of a PNG file.
#pragma once

#include <cstdint>
#include <vector>

// `width` x `height` grey levels, rows from the top; empty only when memory
// ran out.
std::vector<uint8_t> encode_png_grey(const std::vector<uint8_t> &grey, int width, int height);

// The compressed rows of a PNG file as a PDF image takes them: its IDAT
// chunks' data, one zlib stream of rows each led by its PNG filter byte,
// which /FlateDecode with /Predictor 15 decodes.  Empty for bytes that are
// not a PNG file.
std::vector<uint8_t> png_image_data(const std::vector<uint8_t> &png);
