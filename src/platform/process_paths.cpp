#include "platform/process_paths.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// `relative` taken from the directory `base`, which comes resolved from the
// system, without symbolic links, so that a "../" may simply drop its last
// name.
std::string path_from(std::string base, const std::string &relative) {
    size_t at = 0;
    while (relative.compare(at, 3, "../") == 0 || relative.compare(at, std::string::npos, "..") == 0) {
        const size_t slash = base.rfind('/');
        if (slash == std::string::npos) break;
        base.erase(slash == 0 ? 1 : slash);
        at += relative.compare(at, 3, "../") == 0 ? 3 : 2;
    }
    const std::string rest = relative.substr(at);
    if (rest.empty()) return base;
    return base + (base.back() == '/' ? "" : "/") + rest;
}

}  // namespace

int change_directory(const char *directory) { return chdir(directory) == 0 ? 0 : errno; }

std::string executable_directory() {
    // The kernel's own record of the program, whatever argv[0] says (a
    // relative name, a name found on PATH, a symbolic link to it).
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size()) return {};
    path.resize(static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> installed_paths(const std::string &from_bin, const std::string &built_for,
                                         const std::string &name) {
    std::vector<std::string> paths;
    const std::string directory = executable_directory();
    if (!directory.empty()) paths.push_back(path_from(directory, from_bin) + "/" + name);
    const std::string built = built_for + "/" + name;
    if (paths.empty() || paths.front() != built) paths.push_back(built);
    return paths;
}

bool name_exists(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

bool regular_file_exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
