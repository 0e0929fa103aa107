/*
 * Turns the command line and the environment into the set of paths that the setup shares with the
 * kit, and holds the UTF-8 and JSON helpers used along the way. The one-argument MakeFirstRunPaths
 * gathers the kit override and the program folder, then passes them to the three-argument one,
 * which derives the rest without consulting either source.
 */
#include "tavro_native/launcher/first_run/sondrel_first_run_paths.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/user_data_folder.h"

namespace SondrelFrontend {

namespace fs = std::filesystem;

// Going through u8string makes the path class read the bytes as UTF-8 on every platform; a plain
// char string would be taken in the native narrow encoding, which on Windows is often a different
// one.
fs::path FromText(const std::string& text) {
    const std::u8string utf8(text.begin(), text.end());
    return fs::path(utf8);
}

std::string Text(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

nlohmann::json Read(const fs::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) throw std::runtime_error("cannot read " + Text(path));
    return nlohmann::json::parse(input);
}

FirstRunCommandLine ParseFirstRunCommandLine(int argc, const char* const* argv) {
    if (argc == 1) return {true, std::nullopt};
    // An empty path names no profile: the program's own parser refuses it.
    if (argc == 3 && std::strcmp(argv[1], "--launch-profile") == 0 && argv[2][0] != '\0') {
        return {true, FromText(argv[2])};
    }
    return {};
}

fs::path DefaultPlayerLaunchProfile() {
    const auto folder = tavro_platform::UserDataFolder();
    if (!folder) throw std::runtime_error("Windows app data directory is unavailable");
    return *folder / "Velluna Sondrel" / "native-launch.json";
}

namespace {

// An empty path (an empty argument or variable) stands for the working folder rather than failing.
fs::path Absolute(const fs::path& path) { return path.empty() ? fs::current_path() : fs::absolute(path); }

}  // namespace

FirstRunPaths MakeFirstRunPaths(const fs::path& launchProfile, const std::optional<std::string>& kitOverride,
                                const fs::path& programFolder) {
    FirstRunPaths paths;
    paths.LaunchProfile = launchProfile;
    // Made absolute first because a bare file name has no parent: "native-launch.json" in the
    // working folder /work gives /work as the data root, where parent_path alone would give an
    // empty path.
    paths.DataRoot = Absolute(launchProfile).parent_path();
    paths.ProgressFile = paths.DataRoot / "setup-progress.json";
    paths.CancelMarker = paths.DataRoot / "setup-cancel";
    paths.KitFile = kitOverride ? FromText(*kitOverride) : programFolder / "setup" / "kit.json";
    paths.KitFolder = Absolute(paths.KitFile).parent_path();
    return paths;
}

FirstRunPaths MakeFirstRunPaths(const fs::path& launchProfile) {
    std::optional<std::string> kitOverride;
    if (const char* kit = std::getenv("SONDREL_SETUP_KIT")) kitOverride = kit;
    fs::path programFolder;
    // SDL hands over ownership of the string, so it is freed once copied. A null result leaves the
    // folder empty, and the default kit path is then the relative setup/kit.json.
    if (char* base = SDL_GetBasePath()) {
        programFolder = FromText(base);
        SDL_free(base);
    }
    return MakeFirstRunPaths(launchProfile, kitOverride, programFolder);
}

}  // namespace SondrelFrontend
