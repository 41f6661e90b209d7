// frachead: the basins of attraction of Newton's method for
// (z - 1)(z^2 + z + 1/2) = 0, drawn as an outline poster of n x n A4 pages.
#include "frachead/poster.h"
#include "platform/standard_descriptors.h"

int main(int argc, char **argv) {
    hold_standard_descriptors();
    return poster_main(argc, argv);
}
