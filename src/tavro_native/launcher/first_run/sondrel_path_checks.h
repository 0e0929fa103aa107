#pragma once

// Path checks the first-run sources share; a path that cannot be examined counts as absent.

#include <filesystem>
#include <system_error>

namespace SondrelFrontend::path_checks {

inline bool IsFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace SondrelFrontend::path_checks
