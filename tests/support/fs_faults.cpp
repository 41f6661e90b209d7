/*
 * Sets up, through mounts, file attributes and process limits, the conditions under which writing
 * or allocating fails. SmallDisk and Immutable do their work in the constructor, record either
 * success or a reason in why_, and undo in the destructor what succeeded. The two limit functions
 * change the process that calls them, so the search for the smallest address space applies its
 * limit in a forked child for each trial.
 */
#include "fs_faults.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string scratch_directory() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/frachead-disk-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp replaces the X's in the buffer itself, hence the writable, null-terminated copy; an
    // empty string reports failure.
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

// Sets or clears the immutable flag; 0 or errno.
int set_immutable(const std::string &path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int error = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        error = errno;
    } else {
        // The flags are read first and written back with one bit changed, so the file's other
        // attributes survive.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
    }
    close(fd);
    return error;
}

}  // namespace

SmallDisk::SmallDisk(long kib) {
    path_ = scratch_directory();
    if (path_.empty()) {
        why_ = "no scratch directory";
        return;
    }
    const std::string options = "size=" + std::to_string(kib) + "k,mode=0755";
    if (mount("frachead-test", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        why_ = std::string("cannot mount a tmpfs here (") + std::strerror(errno) + ")";
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // The lazy unmount works even while a file on the disk is still open; it must come before
    // rmdir, which cannot remove a mount point.
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) rmdir(path_.c_str());
}

Immutable::Immutable(const std::string &path) : path_(path) {
    if (const int error = set_immutable(path, true)) {
        why_ = std::string("cannot make ") + path + " immutable (" + std::strerror(error) + ")";
        return;
    }
    set_ = true;
}

Immutable::~Immutable() {
    if (set_) set_immutable(path_, false);
}

void limit_file_size(long bytes, SizeSignal signal) {
    std::signal(SIGXFSZ, signal == SizeSignal::ignored ? SIG_IGN : SIG_DFL);
    const struct rlimit limit = {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

void limit_address_space(long kib) {
    const rlim_t bytes = static_cast<rlim_t>(kib) * 1024;
    const struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
}

namespace {

// Whether `exe --version` succeeds under an address-space limit of `kib`.
bool starts_within(const std::string &exe, long kib) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        limit_address_space(kib);
        execl(exe.c_str(), exe.c_str(), "--version", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

long smallest_address_space_kib(const std::string &exe) {
    long low = 1024, high = 4L << 20;  // 1 MiB fails, 4 GiB starts
    if (!starts_within(exe, high)) return high;
    // low stays a limit taken as failing and high one that started, until they lie at most 256 KiB
    // apart; the first trial is (1024 + 4194304) / 2 = 2097664 KiB.
    while (high - low > 256) {
        const long middle = (low + high) / 2;
        (starts_within(exe, middle) ? high : low) = middle;
    }
    return high;
}
