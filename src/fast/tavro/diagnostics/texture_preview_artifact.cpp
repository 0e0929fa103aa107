#include "fast/tavro/diagnostics/texture_preview_artifact.h"

namespace Fast::Tavro {

void ExportTexturePreviewArtifact(std::uint64_t, std::uint16_t, std::uint16_t, std::span<const std::uint8_t>) {}

}  // namespace Fast::Tavro
