#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace Fast::Renderer {

// Replaces a binary cache file with header followed by payload so that readers and concurrent writers
// only ever see one writer's complete bytes: the bytes go to the writer's own "<target>.tmp.<n>"
// (created exclusively) and that file is moved over the target durably. Returns false with the reason
// in error (cleared on success); never throws.
bool WriteCacheFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> header,
                              std::span<const std::uint8_t> payload, std::string* error);

}  // namespace Fast::Renderer
