/*
 * Opens a shared library and resolves its conversion entry; on failure `convert` stays null and
 * `error` carries the reason.
 */
#include "library_loader.h"

#include <dlfcn.h>

namespace kolvar {

LoadedLibrary load_conversion_library(const char *name) {
    LoadedLibrary loaded;
    void *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        loaded.error = QString::fromLocal8Bit(why ? why : name);
        return loaded;
    }
    void *entry = ::dlsym(handle, "VcExecConvert");
    if (!entry) {
        // The message is read before dlclose(), which could replace it.
        const char *why = ::dlerror();
        loaded.error = QString::fromLocal8Bit(why ? why : "VcExecConvert not found");
        ::dlclose(handle);
        return loaded;
    }
    loaded.convert = reinterpret_cast<ConvertEntry>(entry);
    return loaded;
}

}  // namespace kolvar
