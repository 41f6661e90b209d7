// A seam for the allocations that a run cannot do without.
//
// Each such allocation asks `allocation_refused` with its own name before it
// is tried, and fails as if the memory were not there when the answer is
// yes; tests name the one that shall fail.  The program itself never sets a
// name, so the question costs one load.
#pragma once

// True when `what` is the allocation that tests asked to fail.
bool allocation_refused(const char *what);

// Makes the allocation named `what` fail from now on; nullptr: none.
void refuse_allocation(const char *what);
