#pragma once

#include <filesystem>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

// Builds every room's shadow shell of a RomFS image or folder into the shell cache of the renderer
// cache directory on worker threads and returns the manifest document. The mask table paths may be
// empty. Throws std::runtime_error (or the file system's error) on failure.
nlohmann::json PrebuildInteriorSun(const std::filesystem::path& romfs,
                                   const std::filesystem::path& cacheDirectory,
                                   const std::filesystem::path& maskTable,
                                   const std::filesystem::path& exportMaskTable);

// The same with the host's hardware thread count given (the workers follow from it).
nlohmann::json PrebuildInteriorSun(const std::filesystem::path& romfs,
                                   const std::filesystem::path& cacheDirectory,
                                   const std::filesystem::path& maskTable,
                                   const std::filesystem::path& exportMaskTable, unsigned hardwareThreads);

}  // namespace TavroNativeGame
