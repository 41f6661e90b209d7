// Places where writing fails even for root, for tests of failures: a small
// tmpfs that fills up, and files or directories made immutable; limits on
// the size of files and on the address space; and how much address space a
// program needs to start, for tests under a limit.  The disk and the
// immutable attribute tell whether they could be had; a test that cannot
// have one skips with `why`.
#pragma once

#include <string>

// The smallest limit on the address space, in KiB, under which `exe`
// starts at all (`exe --version` succeeds): what loading the program and its
// libraries takes on this machine.  Tests of memory limits add to it.
long smallest_address_space_kib(const std::string &exe);

// Limits for the process that is to fail, set in it before the code under
// test runs: a death test's child, or RunOptions::in_child before the
// program starts.
//
// Files may grow to `bytes` and no further; a write beyond fails with EFBIG
// ("File too large").  SIGXFSZ, which would kill the process at that write,
// is ignored for code under test in the test's own process; for the program
// it is left at its default action (a disposition that exec would keep from
// the test), since the program must ignore it itself.
enum class SizeSignal { ignored, default_action };
void limit_file_size(long bytes, SizeSignal signal = SizeSignal::ignored);

// The address space limited to `kib` KiB.
void limit_address_space(long kib);

// A tmpfs of `kib` KiB mounted on a fresh directory, unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(long kib);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool ok() const { return mounted_; }
    const std::string &why() const { return why_; }
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_, why_;
    bool mounted_ = false;
};

// The immutable attribute on `path` (chattr +i) while alive: nothing may
// change it, add to it or remove it, root included.
class Immutable {
public:
    explicit Immutable(const std::string &path);
    ~Immutable();
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;
    bool ok() const { return set_; }
    const std::string &why() const { return why_; }

private:
    std::string path_, why_;
    bool set_ = false;
};
