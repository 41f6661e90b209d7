#include "platform/scratch_file.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/temporary_files.h"

namespace {

// The descriptor as a stream; null, with errno, and the descriptor closed
// when it cannot be one.
std::FILE *stream_of(int fd) {
    std::FILE *stream = fdopen(fd, "w+b");
    if (!stream) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

}  // namespace

std::FILE *open_scratch_file(const std::string &directory, const std::string &base) {
    const std::string dir = directory.empty() ? "." : directory;
    const int unnamed = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (unnamed >= 0) return stream_of(unnamed);
    // Only a file system (or a kernel) without unnamed files is worked
    // around; any other failure would meet a named file too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return nullptr;
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            temporary_name_for(dir + "/" + base, (static_cast<unsigned long long>(random()) << 32) ^ random());
        // Registered first: no way out may find the file there unregistered.
        if (!temporary_file_register(name.c_str())) return nullptr;
        // Never through a name that already exists, a planted link included.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int error = errno;
        if (fd >= 0) unlink(name.c_str());
        temporary_file_unregister(name.c_str());
        if (fd >= 0) return stream_of(fd);
        if (error != EEXIST) {
            errno = error;
            return nullptr;
        }
    }
    errno = EEXIST;
    return nullptr;
}
