#pragma once

// The ".material.json" descriptor reader and the path confinement of pack materials. Internal to
// the pack index; its tests and fuzz target include it too.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "tavro_native/texturepack/razizi_pbr_index.h"

namespace Tavro::Renderer {

inline constexpr std::uintmax_t kMaxMaterialDescriptorBytes = 1'048'576;
inline constexpr std::size_t kMaxMaterialDescriptorDepth = 64;

// 1 to 16 hexadecimal digits and nothing else.
std::optional<std::uint64_t> ParseHash(std::string_view text);

// The weakly canonical form of `path`; throws std::runtime_error "material path escapes the pack
// directory" unless it lies in (or is) the pack folder.
std::filesystem::path Sandboxed(const std::filesystem::path& packRoot, const std::filesystem::path& path);

// The descriptor's bytes: at most the limit plus one are read, and one more than the limit is
// refused, so a file that grew after its size was asked is refused too.
std::string ReadMaterialDescriptorText(std::istream& in);

// Checks the candidate's conflicts, reads its descriptor and confines and checks every map.
// Throws a std::exception with the material's error text.
void Finish(const std::filesystem::path& packRoot, Candidate& candidate);

}  // namespace Tavro::Renderer
