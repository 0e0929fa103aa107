#pragma once

// The draw path's records the backend class names in its stage signatures.

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_viewport.h"

namespace Fast {

using NativePicaDrawTextureSlots = NativePicaTextureSlots<GfxRenderingAPIVulkan::TextureRecord>;
using NativePicaDrawMaterialState =
    NativePicaDrawMaterial<GfxRenderingAPIVulkan::TextureRecord, GfxRenderingAPIVulkan::NativePicaMaterialBundle>;

struct GfxRenderingAPIVulkan::NativePicaDrawPlacement {
    NativePicaPictureClass picture;
    NativePicaPicturePlacement placement;
};

struct GfxRenderingAPIVulkan::NativePicaDrawTextures {
    NativePicaDrawTextureSlots slots{};
    TextureRecord* lookup_table = nullptr;
    bool lookup_table_present = false;
    NativePicaDrawMaterialState material;
};

}  // namespace Fast
