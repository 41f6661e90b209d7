#include "platform/output_file.h"

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/late_removal.h"
#include "platform/temporary_files.h"

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string &name) {
    discard();
    // A directory under the name could never be replaced by the file.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temporary = temporary_name_for(name, fresh_suffix());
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

int OutputFile::close() {
    if (!stream_) return EBADF;
    int error = 0;
    if (std::fflush(stream_) != 0) error = errno;
    if (std::fclose(stream_) != 0 && !error) error = errno;
    stream_ = nullptr;
    return error;
}

int OutputFile::rename_over() {
    if (stream_ || temporary_.empty()) return EBADF;
    // The earlier file is freed by the remover's thread rather than by the
    // rename (late_removal.h).
    const std::string aside = link_aside(name_);
    if (std::rename(temporary_.c_str(), name_.c_str()) != 0) {
        const int error = errno;
        if (!aside.empty()) unlink(aside.c_str());
        return error;
    }
    temporary_file_unregister(temporary_.c_str());
    temporary_.clear();
    if (!aside.empty()) remove_later_or_now(aside);
    return 0;
}

int OutputFile::commit() {
    int error = close();
    if (!error) error = rename_over();
    if (error) discard();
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

int OutputFile::restart() {
    if (!stream_) return EBADF;
    // What the stream holds goes first, so that none of it comes after.
    if (std::fflush(stream_) != 0) return errno ? errno : EIO;
    if (ftruncate(fileno(stream_), 0) != 0) return errno;
    std::rewind(stream_);
    return 0;
}

int check_writable(const std::string &name) {
    // A file that nothing may replace, root included.  A file system that
    // keeps no such flags answers ENOTTY: nothing to refuse there.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        const bool frozen = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
        ::close(fd);
        if (frozen) return EPERM;
    }
    // The directory under the name, and a directory where nothing can be
    // created, are met as writing them would meet them.
    OutputFile probe;
    if (!probe.open(name)) return errno;
    probe.discard();
    return 0;
}
