#pragma once

#include <array>
#include <cstdint>

#include "fast/tavro/interop/passes/pica_surface_coordinates.h"
#include "fast/tavro/interop/vulkan_handles.h"
#include "fast/tavro/settings/global_illumination_settings.h"

namespace Fast::Renderer3ds {
struct PicaPerspectiveCameraState;
}

namespace Fast::Tavro {

struct TemporalViewState;

// The five guide views the provider reads; `normal` may be null.
struct DiffuseGiGuideViews {
    VkImageView_T* depth = nullptr;
    VkImageView_T* geometry = nullptr;
    VkImageView_T* surface = nullptr;
    VkImageView_T* motion = nullptr;
    VkImageView_T* normal = nullptr;
};

// What the display graph hands the screen-space provider for one scene render target and frame.
struct ScreenSpaceGiFrame {
    std::uint64_t frame = 0;
    std::uint32_t frameSlot = 0;
    // Namespace, colour and depth address of the target's key, each widened to 64 bits.
    std::array<std::uint64_t, 3> targetKey{};
    std::uint32_t surfaceWidth = 0;
    std::uint32_t surfaceHeight = 0;
    DiffuseGiGuideViews guides;
    bool wBufferDepth = false;
    const Renderer3ds::PicaPerspectiveCameraState* camera = nullptr;  // null without a valid camera
    const TemporalViewState* temporal = nullptr;                      // null without a temporal view
    PicaSurfaceCoordinates coordinates;
    std::array<float, 2> jitterUv{};
};

// Quarter work scale computes one texel in four per axis; every other value one in two.
constexpr std::uint32_t ScreenSpaceGiWorkFactor(GlobalIlluminationResolution workScale) {
    return workScale == GlobalIlluminationResolution::Quarter ? 4u : 2u;
}

}  // namespace Fast::Tavro
