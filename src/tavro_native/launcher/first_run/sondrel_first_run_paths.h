#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace SondrelFrontend {

// Paths cross to and from UTF-8 text only through these two.
std::filesystem::path FromText(const std::string& text);
std::string Text(const std::filesystem::path& path);

// The file parsed as JSON; throws when it cannot be read or parsed.
nlohmann::json Read(const std::filesystem::path& path);

// What the command line asks of the first-run setup.
struct FirstRunCommandLine {
    // False: explicit options or a sub-command, which bypass the setup.
    bool RunsSetup = false;
    // The launch profile given with "--launch-profile"; none for the bare command line.
    std::optional<std::filesystem::path> LaunchProfile;
};

// A bare command line runs the setup with the player's default profile; exactly "--launch-profile"
// and one non-empty path runs it with that profile; anything else bypasses it.
FirstRunCommandLine ParseFirstRunCommandLine(int argc, const char* const* argv);

// The player's launch profile: the per-user data folder / "Velluna Sondrel" / "native-launch.json";
// throws "Windows app data directory is unavailable" when there is no such folder.
std::filesystem::path DefaultPlayerLaunchProfile();

// Every file the setup and the preparation kit share.
struct FirstRunPaths {
    std::filesystem::path LaunchProfile;
    // The folder of the absolute launch-profile path.
    std::filesystem::path DataRoot;
    std::filesystem::path ProgressFile;
    std::filesystem::path CancelMarker;
    std::filesystem::path KitFile;
    // The folder of the absolute kit-file path.
    std::filesystem::path KitFolder;
};

// kitOverride is "SONDREL_SETUP_KIT" when it is set (even empty); otherwise the kit is
// programFolder / "setup/kit.json".
FirstRunPaths MakeFirstRunPaths(const std::filesystem::path& launchProfile,
                                const std::optional<std::string>& kitOverride,
                                const std::filesystem::path& programFolder);

// The same with the environment's kit override and SDL's base path of the program.
FirstRunPaths MakeFirstRunPaths(const std::filesystem::path& launchProfile);

}  // namespace SondrelFrontend
