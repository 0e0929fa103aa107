#pragma once

#include <filesystem>
#include <string>

namespace tavro_platform {

struct SharedLibrary;  // opaque; a library in use is never unloaded

// Loads the library at an absolute path with all its symbols bound now and kept local to it.
// Returns null (and a reason in error) when the path is not absolute or the library cannot be loaded.
SharedLibrary* LoadSharedLibrary(const std::filesystem::path& path, std::string* error);

// Address of an exported symbol, or null when the library does not export it.
void* FindSharedLibrarySymbol(SharedLibrary* library, const char* name);

// Gives back a library the caller refused before using anything of it (an optional module of the wrong
// interface version); nothing of it may be referenced afterwards. Null does nothing.
void UnloadSharedLibrary(SharedLibrary* library);

}  // namespace tavro_platform
