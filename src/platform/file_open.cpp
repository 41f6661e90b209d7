#include "file_open.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

std::FILE *open_for_appending(const char *name) {
    const int fd = open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE *stream = fdopen(fd, "ab");
    if (!stream) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}
