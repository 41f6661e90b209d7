/*
 * Loads a shared object by absolute path and looks up one symbol in it, turning loader failures
 * into a message text.
 */
#include "platform/library_load.h"

#include <dlfcn.h>

void *load_library_symbol(const std::string &path, const char *name, std::string &error, bool &no_memory) {
    no_memory = false;
    if (path.empty() || path[0] != '/') {
        error = "chemin relatif";
        return nullptr;
    }
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        error = why ? why : "chargement impossible";
        no_memory = error.find("failed to map segment") != std::string::npos ||
                    error.find("cannot allocate memory") != std::string::npos ||
                    error.find("Cannot allocate memory") != std::string::npos;
        return nullptr;
    }
    // Clears any older error, so that the dlerror() below can only speak of this dlsym().
    dlerror();
    void *symbol = dlsym(library, name);
    if (!symbol) {
        const char *why = dlerror();
        // A symbol whose value is null leaves dlerror() null too, hence the fallback text.
        error = why ? why : std::string("symbole ") + name + " absent";
    }
    return symbol;
}
