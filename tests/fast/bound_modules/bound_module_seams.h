#pragma once

#include <filesystem>
#include <optional>
#include <set>

namespace bound_modules {

// What this program's definitions of the two internal lookups answer; set before the first use.
inline std::optional<std::filesystem::path> gDlssFolder;
inline std::optional<std::set<std::filesystem::path>> gCompilerModules;

}  // namespace bound_modules
