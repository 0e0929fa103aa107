#pragma once

#include <cstdint>
#include <span>

namespace Fast::Tavro {

// Writes a decoded texture as a preview picture for offline inspection. Not part of this build:
// nothing is written, whatever the environment says.
void ExportTexturePreviewArtifact(std::uint64_t key, std::uint16_t width, std::uint16_t height,
                                  std::span<const std::uint8_t> rgba8);

}  // namespace Fast::Tavro
