#include "platform/output_file.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/temporary_files.h"

namespace {

// "dir/.base.XXXXXX" for "dir/base"; "./" is not added for a bare name.
std::string temporary_for(const std::string &name, unsigned long long suffix) {
    const std::size_t slash = name.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tail;
    for (int k = 0; k < 6; ++k, suffix /= 36) tail.push_back(digits[suffix % 36]);
    return dir + "." + base + "." + tail;
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &name) {
    discard();
    // A directory under the name could never be replaced by the file.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned long long>(getpid())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporary_for(name, random());
        // Registered first: no way out may find the file there unregistered.
        if (!temporary_file_register(temporary.c_str())) return false;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            temporary_file_unregister(temporary.c_str());
            if (error == EEXIST) continue;
            errno = error;
            return false;
        }
        stream_ = fdopen(fd, "wb");
        if (!stream_) {
            const int error = errno;
            ::close(fd);
            unlink(temporary.c_str());
            temporary_file_unregister(temporary.c_str());
            errno = error;
            return false;
        }
        name_ = name;
        temporary_ = temporary;
        return true;
    }
    errno = EEXIST;
    return false;
}

int OutputFile::commit() {
    if (!stream_) return EBADF;
    int error = 0;
    if (std::fflush(stream_) != 0) error = errno;
    if (std::fclose(stream_) != 0 && !error) error = errno;
    stream_ = nullptr;
    if (!error && std::rename(temporary_.c_str(), name_.c_str()) != 0) error = errno;
    if (error) unlink(temporary_.c_str());
    temporary_file_unregister(temporary_.c_str());
    temporary_.clear();
    return error;
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_file_unregister(temporary_.c_str());
    }
    temporary_.clear();
}
