#pragma once

#include <filesystem>
#include <optional>

namespace Fast::Tavro {

// The folder that holds the optional ambient-occlusion module: the executable's folder, nothing when
// the system cannot tell. Internal to the module binding, in its own unit so tests can bind their own
// folders.
std::optional<std::filesystem::path> ImmerseModuleFolder();

}  // namespace Fast::Tavro
