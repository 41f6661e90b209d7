// The numbers of the tiles of an n x n poster.
//
// Tile (i, j) is column i, from the left along the real axis, and row j,
// from the lowest imaginary parts upwards along the imaginary axis; its
// number is n * i + j, from 0 to n * n - 1: the tiles are numbered column
// after column, each column from its row of lowest imaginary parts, in the
// order the tile loop computes them.
//
// Every page shows its window with the imaginary part growing downwards, so
// on the assembled poster row 0 is the top one: tile 0 is the top-left page,
// and on a 2 x 2 poster tile 1 lies below it and tile 2 to its right.
#pragma once

constexpr int tile_number(int n, int column, int row) { return n * column + row; }
constexpr int tile_column(int n, int number) { return number / n; }
constexpr int tile_row(int n, int number) { return number % n; }
