// libtiff as the tests' measure of the Group 4 coder: its own encoder, which
// the program's must match byte for byte, and its decoder, which must give
// the picture back from the program's bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "print/tile_source.h"

// The Group 4 bytes libtiff writes for `picture` (ink black, /K -1, EOFB,
// padded to a byte); false when libtiff fails.
bool reference_encode_g4(const TilePicture &picture, std::vector<uint8_t> &out);

// The picture of `width` x `height` whose Group 4 bytes are `g4`, decoded
// by libtiff; false when libtiff cannot decode them.
bool reference_decode_g4(const std::vector<uint8_t> &g4, int width, int height, TilePicture &picture);
