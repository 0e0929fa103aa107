#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace tavro_platform {

// Reads one environment variable; null when it is not set.
using EnvironmentReader = std::function<const char*(const char* name)>;

// The per-user folder for application data: "LOCALAPPDATA" whenever it is set (the name the Windows
// build uses, honoured here too), else $XDG_DATA_HOME when it is an absolute path, else ~/.local/share
// from a non-empty $HOME; nullopt when none of them gives a folder.
std::optional<std::filesystem::path> UserDataFolder(const EnvironmentReader& environment = std::getenv);

}  // namespace tavro_platform
