#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fast/tavro/settings/grass_rules.h"
#include "tavro_native/scene/world_debug_line_set.h"

namespace Fast::Tavro {

// One frame of one render target.
struct GrassSceneScope {
    std::uint64_t frameIndex = 0;
    std::uint64_t targetKey = 0;
    std::uint32_t targetSubKey = 0;
};

// Where recognised grass surfaces meet the frame's grass pass. Recognition is not built in this
// version, so nothing is ever published: no textures, no meshes, nothing to prune or highlight (a
// highlight request is dropped).
class GrassSceneBridge {
public:
    static GrassSceneBridge& Instance();

    GrassSceneBridge(const GrassSceneBridge&) = delete;
    GrassSceneBridge& operator=(const GrassSceneBridge&) = delete;

    // The distinct grass textures published so far.
    std::vector<GrassTextureSelector> AvailableTextures() const { return {}; }
    // Published meshes, overlays included.
    std::size_t Size() const { return 0; }
    // Ages out entries last seen before `frame`.
    void PruneBeforeFrame(std::uint64_t /*frame*/) {}
    // The lines outlining the highlighted mask in `scope`.
    WorldDebugLineSet MaskHighlight(const GrassSceneScope& /*scope*/) const { return {}; }
    void Clear() {}
    // Asks for the overlay texture's mask to be outlined in the scene; empty clears the request.
    void HighlightMask(const std::optional<GrassTextureSelector>& /*mask*/) {}

private:
    GrassSceneBridge() = default;
};

}  // namespace Fast::Tavro
