#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fast/tavro/interop/scene_color_encoding.h"
#include "fast/tavro/interop/vulkan_handles.h"
#include "fast/tavro/settings/anti_aliasing_settings.h"

namespace Fast::Tavro {

// Identity of an FSR instance or a DLSS feature; ordered field by field.
struct NriDlssFeatureKey {
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    UpscalerQuality quality = UpscalerQuality::Quality;
    bool srgb = false;
    std::uint8_t preset = 0;  // 0 for FSR

    friend auto operator<=>(const NriDlssFeatureKey&, const NriDlssFeatureKey&) = default;
};

struct NriTemporalUpscaleDispatchDesc {
    std::uint32_t frameSlot = 0;
    VkImage_T* color = nullptr;
    std::uint32_t colorFormat = 0;
    VkImage_T* depth = nullptr;
    std::uint32_t depthFormat = 0;
    VkImage_T* motionVectors = nullptr;
    std::uint32_t motionVectorsFormat = 0;
    VkImage_T* reactiveMask = nullptr;
    std::uint32_t reactiveMaskFormat = 0;
    VkImage_T* output = nullptr;
    std::uint32_t outputFormat = 0;
    std::uint32_t renderWidth = 0;
    std::uint32_t renderHeight = 0;
    std::uint32_t outputWidth = 0;
    std::uint32_t outputHeight = 0;
    UpscalerQuality quality = UpscalerQuality::Quality;
    float jitter[2] = {0.0f, 0.0f};  // input pixels
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float verticalFov = 0.0f;  // radians
    float frameTimeMs = 0.0f;
    float worldUnitsPerMetre = 1.0f;
    float sharpness = 0.0f;
    std::uint8_t dlssPreset = 0;
    bool resetHistory = false;
    // The renderer's frame number: an evaluation after frames without one (the upscaler was switched
    // off, or skipped) starts its history over, as the motion vectors span one frame only.
    std::uint64_t frame = 0;
    SceneColorEncoding encoding = SceneColorEncoding::Linear;
};

// The Vulkan extensions the DLSS module needs, known once per process.
struct NriNgxVulkanRequirements {
    bool available = false;
    std::vector<std::string> instanceExtensions;
    std::vector<std::string> deviceExtensions;
    std::string moduleName;
    std::string reason;
};

// Computed on the first call (thread-safe) and kept until exit.
const NriNgxVulkanRequirements& GetNriNgxVulkanRequirements();

}  // namespace Fast::Tavro
