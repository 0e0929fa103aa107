/*
 * Asks the kernel's /proc/self/exe link for the program's path; a failed, empty or relative answer
 * becomes nullopt.
 */
#include "platform/executable_path.h"

#include <system_error>

namespace tavro_platform {

std::optional<std::filesystem::path> ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty() || !path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace tavro_platform
