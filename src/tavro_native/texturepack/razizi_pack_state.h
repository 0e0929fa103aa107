#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavro::Renderer {

// The options and extra name-to-hash assignments of one "pack.json".
struct PackState {
    bool exists = false;
    bool skipMipmap = true;
    bool flipPngFiles = true;
    bool useNewHash = false;
    // lower-case file name -> the hashes that file replaces, in the order read
    std::unordered_map<std::string, std::vector<std::uint64_t>> textures;
};

// Files above this size, or nested deeper than this, are refused before they are parsed further.
inline constexpr std::uint64_t kMaxPackJsonBytes = 16ull * 1024 * 1024;
inline constexpr int kMaxPackJsonDepth = 64;

// Reads "pack.json": the absent-file defaults without a message when there is none; the failure
// defaults and "unable to parse <file>: <reason>" in *error when it cannot be used. Never throws.
PackState ReadPackState(const std::filesystem::path& file, std::string* error);

// The state a "pack.json" text gives; throws std::exception with the reason when it cannot be used.
PackState PackStateFromText(std::string_view text);

// The "pack.json" a new dump folder receives (4-space indent, LF, no final line break).
std::string DumpPackJsonText(bool useNewHash);

}  // namespace Tavro::Renderer
