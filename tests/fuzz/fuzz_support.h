#pragma once

// What many fuzz targets need: documents decoded with a bounded depth, and the bytes as a file for
// readers that take a path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro_fuzz {

// Deeper documents are refused: the library's binary decoder recurses once per level.
inline constexpr std::size_t kMaxDocumentDepth = 128;

// Undecodable bytes give a discarded value.
nlohmann::json DecodeJson(const std::uint8_t* data, std::size_t size);
// MessagePack nested deeper than kMaxDocumentDepth is refused before the library decodes it.
nlohmann::json DecodeMsgpack(const std::uint8_t* data, std::size_t size);
// How deeply the MessagePack value at the start of the bytes nests (0 for a scalar), counted without
// recursion; stops counting once past `limit`. Malformed bytes count as far as they can be read.
std::size_t MsgpackDepth(const std::uint8_t* data, std::size_t size, std::size_t limit);

// A folder of this process, created on first use and emptied at exit.
const std::filesystem::path& ScratchFolder();
// Writes the bytes to the named file of the scratch folder, replacing it, and returns its path.
std::filesystem::path ScratchFile(std::string_view name, const std::uint8_t* data, std::size_t size);
// Removes everything in the scratch folder.
void ClearScratch();

}  // namespace tavro_fuzz
