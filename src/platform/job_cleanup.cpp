/*
 * Picks one directory's entries by name and unlinks them, without descending into subdirectories.
 */
#include "job_cleanup.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <unistd.h>

namespace {

// `prefix` must be in capitals, as only `name` is folded; a shorter name fails at its own NUL, so
// nothing beyond it is read.
bool has_prefix_nocase(const char *name, const char *prefix) {
    for (; *prefix; ++name, ++prefix)
        if (std::toupper(static_cast<unsigned char>(*name)) != *prefix) return false;
    return true;
}

}  // namespace

bool is_job_file_name(const char *name) {
    const char *ext = nullptr;
    if (has_prefix_nocase(name, "IMAGE."))
        ext = name + 6;
    else if (has_prefix_nocase(name, "HEADER."))
        ext = name + 7;
    else
        return false;
    // A short extension fails at its NUL: "IMAGE.01" stops at k = 2, so ext[3] is read only after
    // three digits.
    for (int k = 0; k < 3; ++k)
        if (!std::isdigit(static_cast<unsigned char>(ext[k]))) return false;
    return ext[3] == '\0';
}

void remove_job_files(const char *directory) {
    DIR *dir = opendir(directory);
    if (!dir) return;
    // Names are gathered first: removing entries while the directory is being
    // read may hide or repeat others.
    std::vector<std::string> doomed;
    while (dirent *entry = readdir(dir)) {
        // Where d_type is DT_UNKNOWN, a directory gets past this test, and unlink() refuses it.
        if (entry->d_type == DT_DIR) continue;
        if (is_job_file_name(entry->d_name)) doomed.push_back(std::string(directory) + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string &path : doomed) unlink(path.c_str());
}
