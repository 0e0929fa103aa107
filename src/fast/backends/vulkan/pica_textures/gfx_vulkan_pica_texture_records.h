#pragma once

// The lighting-table and material records the backend class names in its texture signatures.

#include <array>
#include <cstdint>
#include <memory>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"

namespace Fast {

struct GfxRenderingAPIVulkan::NativePicaLightingLutTexture {
    TextureRecord record;
    std::uint32_t lastUsedFrame = 0;
};

struct GfxRenderingAPIVulkan::NativePicaMaterialBundle {
    std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial> material;  // none when empty
    std::array<TextureRecord, 5> maps{};  // normal, occlusion-roughness-metallic, emission, height, base colour
    std::array<std::uint32_t, 5> uploaded_rows{};
    std::uint8_t reused_maps = 0;  // bit i: map i moved over from the active bundle
};

struct GfxRenderingAPIVulkan::NativePicaMaterialEntry {
    NativePicaMaterialBundle active;
    NativePicaMaterialBundle pending;
    std::uint64_t failed_revision = 0;
    std::uint64_t last_used_frame = 0;
};

}  // namespace Fast
