#pragma once

#include <cstdint>
#include <unordered_map>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

// The composition sequence's state: each published draw's position, the grass surfaces and shadow
// casters of prepared draws, the caster anchors kept across frames and the hooks tests replace.
class VulkanPicaSequenceState {
public:
    using NativePicaSequenceHooks = GfxRenderingAPIVulkan::NativePicaSequenceHooks;

    struct NativePicaShadowCasterAnchorEntry {
        Renderer3ds::PicaShadowCasterAnchor anchor;
        std::uint64_t lastUseFrame = 0;
        std::uint64_t lastDrawIdentity = 0;
        bool conflict = false;  // never cleared
    };

    std::unordered_map<std::uint64_t, std::uint64_t> mPicaSequencePositions;
    std::unordered_map<std::uint64_t, std::uint32_t> mPicaSequenceGrassSurfaces;
    std::unordered_map<std::uint64_t, Renderer3ds::VirtualShadowCaster> mPicaSequenceShadowCasters;
    std::unordered_map<std::uint64_t, NativePicaShadowCasterAnchorEntry> mPicaShadowCasterAnchors;
    std::uint64_t mPicaShadowCasterAnchorNextPrune = 0;
    NativePicaSequenceHooks mPicaSequenceHooks;
};

}  // namespace Fast
