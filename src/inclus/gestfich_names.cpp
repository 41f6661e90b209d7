// The names of the job files.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "inclus/gestfich.h"

namespace {

// Only the name is folded to upper case, so the prefix must hold no lower-case letter. A name
// shorter than the prefix fails at its own zero.
bool has_prefix_nocase(const char *name, const char *prefix) {
    for (; *prefix; ++name, ++prefix)
        if (std::toupper(static_cast<unsigned char>(*name)) != *prefix) return false;
    return true;
}

}  // namespace

void name_job_files(Image &image, const char *ext) {
    std::memset(image.name, 0, sizeof image.name);
    std::memset(image.header, 0, sizeof image.header);
    // At most three characters of `ext` are taken: "1234" gives the prefix and "123".
    std::snprintf(image.name, sizeof image.name, "%s%.3s", kJobDataPrefix, ext);
    std::snprintf(image.header, sizeof image.header, "%s%.3s", kJobHeaderPrefix, ext);
}

bool is_job_file_name(const char *name) {
    const char *ext = nullptr;
    if (has_prefix_nocase(name, kJobDataPrefix))
        ext = name + std::strlen(kJobDataPrefix);
    else if (has_prefix_nocase(name, kJobHeaderPrefix))
        ext = name + std::strlen(kJobHeaderPrefix);
    else
        return false;
    // A short name's zero is no digit, so "12" returns at k = 2 and ext[3] is never read past the
    // end.
    for (int k = 0; k < 3; ++k)
        if (!std::isdigit(static_cast<unsigned char>(ext[k]))) return false;
    return ext[3] == '\0';
}
