/*
 * Chooses the table of PDF functions that the program calls: one registered in the process, or
 * else one obtained from a loaded module. The choice is made on the first call to pdf_writers and
 * kept from then on. Every failure to load ends the run, so callers need no error path.
 */
#include "print/pdf_writers.h"

#include <cstring>

#include "platform/exit_status.h"
#include "platform/failure_reports.h"
#include "platform/fatal.h"
#include "platform/library_load.h"
#include "platform/process_paths.h"

namespace {

const char kModuleName[] = "frachead-pdf.so";
const char kEntryName[] = "frachead_pdf_writers";

const PdfWriters *linked = nullptr;

const PdfWriters &load_module() {
    const std::vector<std::string> paths = pdf_module_paths();
    std::string tried;
    for (const std::string &path : paths) {
        // Only a path with no regular file leads on to the next; a module that is there but cannot
        // be loaded or does not match ends the run.
        if (!regular_file_exists(path.c_str())) {
            tried += (tried.empty() ? "'" : ", '") + path + "'";
            continue;
        }
        std::string error;
        bool no_memory = false;
        void *entry = load_library_symbol(path, kEntryName, error, no_memory);
        if (!entry && no_memory) fail_no_memory("le poster imprimé (son module des PDF)");
        if (!entry)
            fail(kExitFont, "Module des PDF '%s' : chargement impossible : %s.", path.c_str(), error.c_str());
        const PdfWriters *writers = reinterpret_cast<const PdfWriters *(*)()>(entry)();
        // The version is the table's first member and is compared before the sizes, which catch
        // types that differ under the same version.
        if (!writers || std::strcmp(writers->version, FRACHEAD_VERSION) != 0 ||
            writers->layout_size != sizeof(PosterLayout) || writers->writers_size != sizeof(PdfWriters))
            fail(kExitFont, "Module des PDF '%s' : il n'est pas de cette version du programme (%s).", path.c_str(),
                 FRACHEAD_VERSION);
        return *writers;
    }
    fail(kExitFont, "Pas de module des PDF (%s) : le poster imprimé ne peut être écrit ; réinstallez le programme.",
         tried.c_str());
}

}  // namespace

std::vector<std::string> pdf_module_paths() {
    // Beside the program first: the build tree.
    std::vector<std::string> paths;
    const std::string directory = executable_directory();
    // With an empty directory the path would start at the root of the file system.
    if (!directory.empty()) paths.push_back(directory + "/" + kModuleName);
    for (const std::string &path : installed_paths(FRACHEAD_MODULE_FROM_BIN, FRACHEAD_MODULE_DIR, kModuleName))
        paths.push_back(path);
    return paths;
}

const PdfWriters &pdf_writers() {
    // A static local is initialised once, even with several threads calling, so a table registered
    // later has no effect.
    static const PdfWriters &chosen = linked ? *linked : load_module();
    return chosen;
}

// Keeps the address, not a copy: the table must outlive every use of it.
void use_linked_pdf_writers(const PdfWriters &writers) { linked = &writers; }
