#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fast/tavro/settings/texture_catalog_runtime.h"

namespace Fast::Tavro {

struct TextureCatalogViewerResult {
    std::optional<TextureCatalogEntry> selection;  // empty only while the catalogue is empty
    bool changed = false;                          // the user picked a texture in this frame
};

// The shared picker of observed textures: counts, order, a clipped selection combo, previous and
// next, and the selected texture's pixels. `visibleRows` caps the popup at 1 to 32 rows.
TextureCatalogViewerResult DrawTextureCatalogViewer(TextureCatalogSelectionState& state,
                                                    std::span<const TextureCatalogTag> tags,
                                                    std::uint64_t visibleRows);

// The labels of the tags that apply to the entry, once each, joined by "+"; "UNASSIGNED" without any.
std::string TagsForHash(std::span<const TextureCatalogTag> tags, const TextureCatalogEntry& entry);

// Paints an RGBA8 image as at most 56 x 56 cells in a box that keeps its aspect ratio.
void DrawTexturePixelPreview(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                             float maxWidth, float maxHeight);

}  // namespace Fast::Tavro
