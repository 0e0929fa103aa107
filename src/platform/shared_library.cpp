/*
 * Wraps the dynamic loader. The SharedLibrary pointer is the dlopen handle itself under another
 * type, so nothing is allocated here and dlsym and dlclose receive it unchanged.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace tavro_platform {

SharedLibrary* LoadSharedLibrary(const std::filesystem::path& path, std::string* error) {
    // dlopen looks up a name without a slash in its search directories, which could find a
    // different library.
    if (!path.is_absolute()) {
        if (error) *error = "shared library path is not absolute: " + path.string();
        return nullptr;
    }
    // dlopen keeps its own reference count and is thread-safe; only a refused library is closed again.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (error) {
            // dlerror clears its message when read, so it is called once and kept.
            const char* reason = dlerror();
            *error = reason ? reason : "cannot load " + path.string();
        }
        return nullptr;
    }
    return static_cast<SharedLibrary*>(handle);
}

void* FindSharedLibrarySymbol(SharedLibrary* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

void UnloadSharedLibrary(SharedLibrary* library) {
    if (library != nullptr) dlclose(library);
}

}  // namespace tavro_platform
