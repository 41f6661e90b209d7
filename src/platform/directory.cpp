/*
 * Lists a directory in one pass, leaving out subdirectories, and removes single files; system
 * failures come back as errno values.
 */
#include "platform/directory.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Some file systems do not tell an entry's type in the listing: ask.
bool is_directory(DIR *dir, const dirent *entry) {
    if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
    struct stat st;
    // Links are not followed, so a link to a directory is listed, just as when d_type says DT_LNK.
    return fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> directory_files(const char *directory, int *error) {
    std::vector<std::string> names;
    if (error) *error = 0;
    DIR *dir = opendir(directory);
    if (!dir) {
        if (error) *error = errno;
        return names;
    }
    for (;;) {
        // readdir() returns null both at the end and on failure; only an errno zeroed before each
        // call tells them apart.
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry) {
            if (errno && error) *error = errno;
            break;
        }
        if (!is_directory(dir, entry)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

int remove_file(const std::string &path) { return unlink(path.c_str()) == 0 ? 0 : errno; }
