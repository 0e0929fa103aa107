#pragma once

#include <filesystem>
#include <optional>

namespace tavro_platform {

// Absolute path of the running executable, or empty when the system cannot tell.
std::optional<std::filesystem::path> ExecutablePath();

}  // namespace tavro_platform
