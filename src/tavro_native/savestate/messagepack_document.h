#pragma once

// MessagePack bytes into a document without the parser's byte-at-a-time copy of large binary values
// (guest memory images): they are parsed as small stand-ins and moved in afterwards in one copy.

#include <cstdint>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/memory/region_bytes.h"

namespace TavroNativeGame {

// Same document, and the same exception on bad bytes, as the library's strict MessagePack parser.
void ParseSavestateMessagePack(std::span<const std::uint8_t> bytes, nlohmann::json& document);

// The same, handing the storage of `bytes` to the largest binary value instead of copying it (the
// one copy a guest memory image would cost); `bytes` is left unspecified.
void ParseSavestateMessagePack(std::vector<std::uint8_t>& bytes, nlohmann::json& document);

// The same, except that a guest memory region's image taking the storage of `bytes` stays where it
// lies: the document holds `image`'s one-byte stand-in for it, and `image` the storage (for a restore
// that takes it, NativeA32Memory::RestoreState). `image` is untouched otherwise.
void ParseSavestateMessagePack(std::vector<std::uint8_t>& bytes, nlohmann::json& document, RegionImage& image);

}  // namespace TavroNativeGame
