#pragma once

// The mini-title's image and module, by default with a RomFS image that carries one complete
// language (US English) in place of the program's own: set-up reads the RomFS only for its languages,
// and the title skips its RomFS checksum on such an image.

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"

namespace session_test {

inline constexpr std::uint32_t kVramAddress = 0x1E800000;
inline constexpr std::uint64_t kVramSize = 0x600000;

// The mini-title's manifest under `folder`, pointing at the language RomFS, optionally with VRAM.
inline std::filesystem::path WriteSessionTitleManifest(const std::filesystem::path& folder, bool withVram,
                                                       bool languageRomfs = true) {
    const std::filesystem::path fixture = TAVRO_MINITITLE_DIR;
    nlohmann::json manifest = nlohmann::json::parse(std::ifstream(fixture / "process_manifest.json"));
    auto& source = manifest["source"];
    source["code_bin_path"] = (fixture / "code.bin").string();
    if (languageRomfs) {
        const std::filesystem::path romfs = TAVRO_SESSION_LANGUAGE_ROMFS;
        const std::uint64_t size = std::filesystem::file_size(romfs);
        source["romfs_image_path"] = romfs.string();
        source["romfs_image_file_size"] = size;
        source["romfs_service_offset"] = 4096;
        source["romfs_service_size"] = size - 4096;
    }
    if (withVram) {
        manifest["process"]["system_regions"].push_back({{"name", "ctr_vram"},
                                                         {"address", kVramAddress},
                                                         {"mapped_size", kVramSize},
                                                         {"writable", true},
                                                         {"executable", false},
                                                         {"initial_values", nlohmann::json::array()}});
    }
    const std::filesystem::path path = folder / (withVram ? "vram" : "plain") / "process_manifest.json";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << manifest.dump(2);
    return path;
}

inline TavroNativeGameLaunch SessionTitleLaunch(const std::filesystem::path& folder, bool withVram = false,
                                                bool languageRomfs = true) {
    TavroNativeGameLaunch launch;
    launch.processManifest = WriteSessionTitleManifest(folder, withVram, languageRomfs);
    launch.args.resourceRoot = folder;
    launch.args.configFile = (folder / "tavro_native_game.json").string();
    return launch;
}

}  // namespace session_test
