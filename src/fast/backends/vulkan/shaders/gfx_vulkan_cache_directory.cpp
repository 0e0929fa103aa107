/*
 * Chooses the directory for the shader caches: an absolute path from the environment, or else a
 * folder under SDL's preference path.
 */
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <cstdlib>
#include <stdexcept>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace {

bool IsSeparator(wchar_t ch) { return ch == L'/' || ch == L'\\'; }

bool IsAbsoluteCacheDirectory(const std::filesystem::path& directory) {
#ifdef _WIN32
    // native() is a wide string on Windows, which is what the text check takes.
    return IsAbsoluteWindowsCacheDirectory(directory.native());
#else
    return directory.is_absolute();
#endif
}

}  // namespace

bool IsAbsoluteWindowsCacheDirectory(std::wstring_view directory) {
    // "C:/cache" passes, while "C:cache" and "C:" fail, because a drive without a separator is
    // relative to that drive's current directory.
    const bool driveLetter =
        directory.size() >= 2 && directory[1] == L':' &&
        ((directory[0] >= L'A' && directory[0] <= L'Z') || (directory[0] >= L'a' && directory[0] <= L'z'));
    if (driveLetter) return directory.size() >= 3 && IsSeparator(directory[2]);
    // Covers paths with two leading separators: "\\server" passes, "\cache" and "\\\x" do not.
    if (directory.size() < 3 || !IsSeparator(directory[0]) || !IsSeparator(directory[1])) return false;
    // The root name runs up to the next separator and must hold something after the two separators.
    return !IsSeparator(directory[2]);
}

// An empty result means no directory could be found, so callers must be ready for it; a relative
// override throws instead.
std::filesystem::path VulkanShaderCacheDirectory() {
    const char* configured = std::getenv("CORVANE_RENDERER_CACHE_DIR");
    if (configured != nullptr && configured[0] != '\0') {
        std::filesystem::path directory(configured);
        if (!IsAbsoluteCacheDirectory(directory)) {
            throw std::runtime_error("CORVANE_RENDERER_CACHE_DIR must be absolute");
        }
        return directory;
    }
    char* preferences = SDL_GetPrefPath(nullptr, "tavro_native_vulkan");
    if (preferences == nullptr) return {};
    std::filesystem::path directory = std::filesystem::path(preferences) / "shader_cache";
    // SDL allocated the string, so SDL frees it, after the path above has copied it.
    SDL_free(preferences);
    return directory;
}

}  // namespace Fast
