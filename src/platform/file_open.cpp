#include "platform/file_open.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 0 for a regular file, the reason for refusing anything else.
int regular_file_check(const struct stat &st) {
    if (S_ISREG(st.st_mode)) return 0;
    if (S_ISDIR(st.st_mode)) return kFileIsDirectory;
    if (S_ISFIFO(st.st_mode)) return kFileIsFifo;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return kFileIsDevice;
    if (S_ISSOCK(st.st_mode)) return kFileIsSocket;
    return kFileIsOther;
}

// Closes `fd` and returns null with errno `error`.
std::FILE *refuse(int fd, int error) {
    close(fd);
    errno = error;
    return nullptr;
}

// The descriptor, once checked, as a blocking stream.
std::FILE *stream_of(int fd, const char *mode) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(fd, errno);
    std::FILE *stream = fdopen(fd, mode);
    if (!stream) return refuse(fd, errno);
    return stream;
}

}  // namespace

const char *file_error_text(int error) {
    switch (error) {
    case kFileIsFifo: return "c'est un tube nommé, pas un fichier ordinaire";
    case kFileIsDevice: return "c'est un périphérique, pas un fichier ordinaire";
    case kFileIsSocket: return "c'est une socket, pas un fichier ordinaire";
    case kFileIsOther: return "ce n'est pas un fichier ordinaire";
    case kFileIsDirectory: return "c'est un répertoire, pas un fichier ordinaire";
    case kFileIsSymlink: return "c'est un lien symbolique";
    case kFileHasOtherLinks: return "il a d'autres noms (liens physiques)";
    default: return std::strerror(error);
    }
}

std::FILE *open_regular_with_size(const char *name, unsigned long long &size) {
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, errno);
    if (const int error = regular_file_check(st)) return refuse(fd, error);
    size = static_cast<unsigned long long>(st.st_size);
    return stream_of(fd, "rb");
}

std::FILE *open_regular_for_reading(const char *name) {
    unsigned long long size = 0;
    return open_regular_with_size(name, size);
}

std::FILE *open_for_appending(const char *name) {
    const int fd = open(name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW says ELOOP for a link under a bare name, and a FIFO with
        // no reader or a device without its hardware says ENXIO.
        struct stat st;
        if (errno == ELOOP)
            errno = kFileIsSymlink;
        else if (errno == ENXIO && lstat(name, &st) == 0 && regular_file_check(st))
            errno = regular_file_check(st);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return refuse(fd, errno);
    if (const int error = regular_file_check(st)) return refuse(fd, error);
    // O_NOFOLLOW does not see a hard link: the file would be written under
    // its other name too.
    if (st.st_nlink != 1) return refuse(fd, kFileHasOtherLinks);
    return stream_of(fd, "ab");
}

std::FILE *create_afresh(const char *name) {
    if (unlink(name) != 0 && errno != ENOENT) return nullptr;
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE *stream = fdopen(fd, "wb");
    if (!stream) return refuse(fd, errno);
    return stream;
}
