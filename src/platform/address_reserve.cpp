/*
 * Holds a range of addresses from construction to destruction by mapping it without access.
 */
#include "platform/address_reserve.h"

#include <sys/mman.h>
#include <sys/resource.h>

bool address_space_limited() {
    struct rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

AddressReserve::AddressReserve(std::size_t bytes) : bytes_(bytes) {
    void *start = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // MAP_FAILED is not null, while ok() and the destructor test for null.
    start_ = start == MAP_FAILED ? nullptr : start;
}

AddressReserve::~AddressReserve() {
    if (start_) munmap(start_, bytes_);
}
