// Address space held back while something else takes what is left.
//
// Under a limit on the address space (ulimit -v), every thread's stack takes
// its share, and workers created until the system refuses one would leave
// nothing for the memory the run needs afterwards.  A reserve mapped first
// (no memory behind it, no access) and released once the workers exist keeps
// that room free.
#pragma once

#include <cstddef>

// True when the process runs under a limit on its address space.
bool address_space_limited();

class AddressReserve {
public:
    explicit AddressReserve(std::size_t bytes);
    ~AddressReserve();
    AddressReserve(const AddressReserve &) = delete;
    AddressReserve &operator=(const AddressReserve &) = delete;
    bool ok() const { return start_ != nullptr; }

private:
    void *start_ = nullptr;
    std::size_t bytes_ = 0;
};
