// The poster plan: page geometry, the window of the plane, the pixel pitch,
// and each tile's window.
//
// Whatever the poster size n (1 to 10), the poster shows the same rectangle
// of the plane, centred on -0.525 + 0i and 0.2 high, and every page holds the
// same pixels; a larger poster samples the rectangle more finely.
//
// Every value below is the exact 32-bit float that the pixels depend on:
// each expression is evaluated in extended precision from the stored values
// and rounded to float where it is stored; page count times pixel count is a
// 32-bit unsigned product; a conversion to a pixel count truncates.
#pragma once

#include <cstdint>

struct Plan {
    uint16_t nr = 0, ni = 0;   // pages along the real and the imaginary axis
    float pr = 297.0f;         // page width, mm (A4 landscape)
    float pi = 210.0f;         // page height, mm
    float marger = 8.0f;       // horizontal printer margin, mm, recomputed
    float margei = 8.0f;       // vertical printer margin, mm
    float dpi = 600.0f;
    uint32_t npr = 0, npi = 0; // pixels across and up one page, no border
    float cr = -0.525f, ci = 0.0f;  // centre of the poster window
    float ti = 0.2f;           // height of the poster window
    float tr = 0;              // width of the poster window
    float Dr = 0, Fr = 0;      // real part of the left and right edges
    float Di = 0, Fi = 0;      // imaginary part of the bottom and top edges
    float dtpr = 0, dtpi = 0;  // pixel pitch along each axis
};

// The plan of an n x n poster.  npr is aligned so that a tile row, npr + 2
// pixels, is a multiple of 32.
Plan make_plan(uint16_t n);

// The plan line: "%d %d %f %f %f %f %ld %ld %f \n" with nr, ni, Dr, Fr, Di,
// Fi, npr, npi, dtpr.
void print_plan_line(const Plan &plan);

// The closing messages with the printer margins.
void print_closing_messages(const Plan &plan);

// One tile: column i (along the real axis, from the left) and row j (along
// the imaginary axis, from the bottom) of the poster, and its number
// (geometry/tile_numbers.h).
struct TileWindow {
    uint16_t i = 0, j = 0;
    int number = 0;         // tile_number(nr, i, j), printed "%03d"
    float dr = 0, fr = 0;   // real part of the left and right edges
    float di = 0, fi = 0;   // imaginary part of the bottom and top edges
    int32_t LX = 0, LY = 0; // width and height in pixels, border included
};

// The tile's window: the page's rectangle widened by one pitch on the left
// and at the bottom.
TileWindow tile_window(const Plan &plan, uint16_t i, uint16_t j);

// The tile line: "%u %u / %f %f %f %f / %ld %ld\n".
void print_tile_line(const TileWindow &tile);
