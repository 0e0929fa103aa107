/*
 * Finds a free name next to the file a path leads to and renames the file to it. Both public
 * functions get the name from FreeName, so the name announced and the name used follow one rule.
 */
#include "platform/unreadable_file.h"

#include <string>

#include "platform/durable_replace.h"

namespace tavro_platform {

namespace {

// The first free name beside the file `path` names; `path` and the reason when it cannot be found.
std::filesystem::path FreeName(const std::filesystem::path& path, std::filesystem::path* file,
                               std::error_code* failure) {
    int loop = 0;
    *file = ReplacementTarget(path, &loop);
    if (loop != 0) {
        *failure = std::error_code(loop, std::generic_category());
        return *file;
    }
    std::filesystem::path name = *file;
    name += ".unreadable";
    // With a.txt.unreadable taken, a.txt.unreadable.1 is tried next. An error from exists also
    // ends the loop, leaving the name just checked and the reason in *failure.
    for (unsigned n = 1; std::filesystem::exists(name, *failure) && !*failure; ++n) {
        name = *file;
        name += ".unreadable." + std::to_string(n);
    }
    return name;
}

}  // namespace

std::filesystem::path UnreadableFileName(const std::filesystem::path& path) {
    std::filesystem::path file;
    std::error_code failure;
    return FreeName(path, &file, &failure);
}

bool KeepUnreadableFileAside(const std::filesystem::path& path, std::filesystem::path* kept,
                             std::error_code* error) {
    std::error_code failure;
    std::filesystem::path file;
    const std::filesystem::path name = FreeName(path, &file, &failure);
    // Skipped after a failed search, so that the search's reason is the one reported.
    if (!failure) std::filesystem::rename(file, name, failure);
    if (kept != nullptr) *kept = name;
    if (error != nullptr) *error = failure;
    return !failure;
}

}  // namespace tavro_platform
