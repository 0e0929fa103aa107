#include "platform/unreadable_file.h"

#include <string>

#include "platform/durable_replace.h"

namespace tavro_platform {

bool KeepUnreadableFileAside(const std::filesystem::path& path, std::filesystem::path* kept,
                             std::error_code* error) {
    std::error_code failure;
    int loop = 0;
    const std::filesystem::path file = ReplacementTarget(path, &loop);
    std::filesystem::path name = file;
    if (loop != 0) {
        failure = std::error_code(loop, std::generic_category());
    } else {
        name += ".unreadable";
        for (unsigned n = 1; std::filesystem::exists(name, failure) && !failure; ++n) {
            name = file;
            name += ".unreadable." + std::to_string(n);
        }
        if (!failure) std::filesystem::rename(file, name, failure);
    }
    if (kept != nullptr) *kept = name;
    if (error != nullptr) *error = failure;
    return !failure;
}

}  // namespace tavro_platform
