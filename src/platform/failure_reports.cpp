#include "platform/failure_reports.h"

#include "platform/exit_status.h"
#include "platform/fatal.h"
#include "platform/file_open.h"

namespace {

NoMemoryHook no_memory_hook = nullptr;

}  // namespace

namespace {

constexpr char kWriteFailure[] = "Écriture du fichier '%s' impossible : %s%s";

}  // namespace

void fail_write(const char *file, int error) { fail(kExitWrite, kWriteFailure, file, file_error_text(error), ""); }

void fail_write_kept(const char *file, int error) {
    fail(kExitWrite, kWriteFailure, file, file_error_text(error), " ; les fichiers précédents restent tels quels");
}

void fail_data_file(const char *file, int error) {
    // The fixed text is the one every caller has always shown; the second
    // line says which file and why.
    fail(kExitDataFile, "Ouverture du fichier de données 'IMAGE.***' impossible\nFichier '%s' : %s", file,
         file_error_text(error));
}

void fail_no_memory(const char *what) {
    if (no_memory_hook) no_memory_hook();
    fail(kExitNoMemory, "Mémoire insuffisante pour %s.", what);
}

void set_no_memory_hook(NoMemoryHook hook) { no_memory_hook = hook; }
