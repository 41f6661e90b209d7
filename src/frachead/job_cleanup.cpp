#include "frachead/job_cleanup.h"

#include <string>

#include "inclus/gestfich.h"
#include "platform/directory.h"

void remove_job_files(const char *directory) {
    // Names are gathered first: removing entries while the directory is being
    // read may hide or repeat others.
    for (const std::string &name : directory_files(directory))
        if (is_job_file_name(name.c_str())) remove_file(std::string(directory) + "/" + name);
}
