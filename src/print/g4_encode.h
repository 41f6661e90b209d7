// A picture compressed as CCITT Group 4 (T.6), as a PDF image with the
// CCITTFaxDecode filter takes it: /K -1, /Columns width, /Rows height,
// /BlackIs1 false (the default).  Ink is coded black, paper white, so the
// stream is an ordinary fax page of black lines on white.
#pragma once

#include <cstdint>
#include <vector>

#include "print/tile_source.h"

// Leaves the Group 4 bytes of `picture` in `out`, whose memory is reused
// from call to call; false only when memory ran out.
bool encode_g4(const TilePicture &picture, std::vector<uint8_t> &out);
