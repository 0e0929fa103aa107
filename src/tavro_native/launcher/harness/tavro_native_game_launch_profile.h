#pragma once

// A launch profile: a small JSON document ("tavro_native_game_launch_profile_v1") holding a ready-made
// argument list, with "${name}" references to predefined and user variables. Its arguments go before
// the command line's, so the command line overrides it. A profile can name the native library the
// program loads (--title-plugin): profiles are trusted files.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

// Ordered by name (byte order): expansion visits the names in that order in every build.
using NativeGameLaunchProfileVariables = std::map<std::string, std::string>;

// The profile beside the program: its path with the last extension replaced by ".launch.json".
std::filesystem::path DefaultNativeGameLaunchProfilePath(const std::filesystem::path& program);

// The expanded arguments in document order; throws std::runtime_error for every fault of the file.
std::vector<std::string> LoadNativeGameLaunchProfile(const std::filesystem::path& profile);

// "profile_dir", "executable_dir" (both the folder of `profile`, absolute and normalised) and, when the
// program's base path is known, "runtime_dir"; then the document's "variables", in name order, each
// expanded with the table as it stands before it.
NativeGameLaunchProfileVariables ResolveNativeGameLaunchProfileVariables(const std::filesystem::path& profile,
                                                                         const nlohmann::json& document);

// Replaces each "${name}" of the table's names, in the table's order; inserted text is not searched
// again for the same name, but is for the names after it. Unknown references stay as they are.
std::string ExpandVariables(std::string text, const NativeGameLaunchProfileVariables& variables);

}  // namespace TavroNativeGame
