#pragma once

// What a render target's directional shadow history publishes to its receivers: the current keyframe's
// layout and page table, the older keyframe being blended from, and the filter settings of the frame.

#include <array>
#include <cstdint>
#include <memory>

#include "fast/pica/virtual_shadow_layout.h"

namespace Fast::Tavro {

inline constexpr std::size_t kPicaDirectionalShadowPageTableEntries = 640;

// Immutable once published; shared by the history and any snapshot taken of it.
struct PicaDirectionalShadowOlderLayout {
    Renderer3ds::VirtualShadowLayout layout;
    std::array<std::uint32_t, kPicaDirectionalShadowPageTableEntries> pageTable{};
    std::uint32_t atlasTile = 0;
};

struct PicaDirectionalShadowHistoryState {
    Renderer3ds::VirtualShadowLayout layout;  // level count 0: nothing published
    // 0 unavailable, 0xFFFFFFFF lit, k + 1 physical page k.
    std::array<std::uint32_t, kPicaDirectionalShadowPageTableEntries> pageTable{};
    std::shared_ptr<const PicaDirectionalShadowOlderLayout> older;  // null when not blending
    float keyframeWeight = 1.0f;  // of the current keyframe; 1 current only
    std::uint32_t atlasTiles = 1;
    std::uint32_t atlasTile = 0;  // the tile holding the current keyframe
    std::array<float, 3> lightDirection{};
    std::uint64_t frameId = 0;  // 0 none
    float strength = 0.0f;
    float depthBias = 0.0f;  // normalized depth at level 0
    std::uint8_t pcfRadius = 0;
    float normalBias = 0.0f;
    bool contactValid = false;
    std::array<float, 16> contactProjection{};
};

}  // namespace Fast::Tavro
