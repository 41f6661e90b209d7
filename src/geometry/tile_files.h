// The file of each tile's page: "img%03d.bmp", the tile's number in three
// digits ("img004.bmp" for tile 4), in the working directory.  The tile loop
// writes the pages under these names, the printed poster reads them back,
// and the clean-up at a run's start recognises them.
#pragma once

#include <string>

// "img004.bmp" for tile 4.
std::string tile_file_name(int number);

// The tile number of a page's file name "img<ddd>.bmp" (three digits, as the
// program writes them; the case counts), or -1 for any other name.
int tile_file_number(const char *name);
