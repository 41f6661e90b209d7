#include "directory.h"

#include <cerrno>

#include <dirent.h>
#include <unistd.h>

std::vector<std::string> directory_files(const char *directory) {
    std::vector<std::string> names;
    DIR *dir = opendir(directory);
    if (!dir) return names;
    while (dirent *entry = readdir(dir))
        if (entry->d_type != DT_DIR) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

int remove_file(const std::string &path) { return unlink(path.c_str()) == 0 ? 0 : errno; }
