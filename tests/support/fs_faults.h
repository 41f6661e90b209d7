// Places where writing fails even for root, for tests of failures: a small
// tmpfs that fills up, and files or directories made immutable.  Each tells
// whether it could be had; a test that cannot have one skips with `why`.
#pragma once

#include <string>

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
