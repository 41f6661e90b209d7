/*
 * Compares names by content against one kept pointer, whose text must stay valid.
 */
#include "platform/allocation_seam.h"

#include <cstring>

namespace {
const char *refused = nullptr;
}

bool allocation_refused(const char *what) { return refused && std::strcmp(refused, what) == 0; }

void refuse_allocation(const char *what) { refused = what; }
