/*
 * Holds the value bundles that the backend's draw stages build and hand to one another. The
 * structs are declared inside GfxRenderingAPIVulkan and completed here, so code that creates or
 * returns one by value needs this header.
 */
#pragma once

// The draw path's records the backend class names in its stage signatures.

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_record.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_viewport.h"
#include "fast/backends/vulkan/pica_textures/gfx_vulkan_pica_texture_records.h"
#include "fast/tavro/shadows/virtual_shadow_caster.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/pica_surface_shadow_receiver.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"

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
    // Borrowed pointer; null until a stage sets it.
    TextureRecord* lookup_table = nullptr;
    bool lookup_table_present = false;
    NativePicaDrawMaterialState material;
};

// The caster stage's result. eligible can be true while caster is still empty: the draw qualified,
// but its geometry, uniforms or view matrix could not be used.
struct GfxRenderingAPIVulkan::NativePicaDrawCaster {
    bool eligible = false;
    Renderer3ds::VirtualShadowCaster caster;  // empty without one
    // Set only when a caster is built from persistent geometry; it stays null when a caster
    // prepared earlier for the same submission is reused.
    Renderer3ds::PicaShadowCasterAnchor* anchor = nullptr;
};

struct GfxRenderingAPIVulkan::NativePicaSurfaceLighting {
    std::optional<Renderer3ds::PicaSurfaceLightingUniforms> block;
    std::optional<std::array<float, 16>> viewToWorld;  // the inverted view matrix, for shadow lookups
};

struct GfxRenderingAPIVulkan::NativePicaDirectionalReceiver {
    Tavro::NriDirectionalShadowHistorySnapshot history;
    std::optional<Tavro::PicaDirectionalShadowReceiverUniforms> receiver;  // none without a light table
};

}  // namespace Fast
