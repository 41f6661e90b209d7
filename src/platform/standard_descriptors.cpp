/*
 * Goes through descriptors 0 to 2 in ascending order, because open returns the lowest free number
 * and so lands on the gap just found.
 */
#include "platform/standard_descriptors.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool stdout_closed_at_start = false;

}  // namespace

void hold_standard_descriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) continue;
        if (fd == STDOUT_FILENO) stdout_closed_at_start = true;
    }
}

bool standard_output_closed_at_start() { return stdout_closed_at_start; }
