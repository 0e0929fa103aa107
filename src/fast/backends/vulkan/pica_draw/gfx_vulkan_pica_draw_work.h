#pragma once

// What one draw submission hands from stage to stage. Lives on the submitting call's stack; spans and
// pointers in it borrow from the draw view and from the backend's caches for that call only.

#include <optional>
#include <vector>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_geometry.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_owned.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_geometry_records.h"

namespace Fast {

namespace Renderer3ds {
struct PicaPointShadowAssignment;
}  // namespace Renderer3ds
struct NativePicaTemporalState;
struct NativePicaPipelineChoice;
struct NativePicaDrawUniformSegments;
struct PicaDrawClassification;
struct PicaDrawReflectionProfile;
struct PicaDrawEffectsBlock;
struct PicaDrawVertexInput;

struct GfxRenderingAPIVulkan::NativePicaDrawWork {
    TavroVulkanNativePicaCpuTimings* timings = nullptr;  // null while diagnostics are off

    PicaDrawClassification classification;
    PicaDrawReflectionProfile reflection;
    NativePicaWaterSurface water;
    std::optional<Renderer3ds::PicaPointShadowAssignment> pointShadows;
    NativePicaSurfaceLighting lighting;
    NativePicaDrawTextures textures;
    bool appliesMaterialMaps = false;

    const Tavro::PicaShaderPipelineResult* result = nullptr;
    NativePicaPipelineChoice choice;
    NativePicaTemporalState temporal;

    PicaDrawVertexInput input;
    NativePicaOwnedCapability owned;
    Tavro::PicaGeometryResolveResult resolved;
    Renderer3ds::PicaPbrSeamCache transientSeamCache;          // the seam cache of transient geometry
    const Renderer3ds::PicaPbrSeamResolution* seam = nullptr;  // set when seam softening ran
    NativePicaGeometryPlacement placement;

    NativePicaDirectionalReceiver receiver;
    PicaDrawEffectsBlock effects;
    NativePicaDrawUniformSegments uniforms;
    // The plain path's set, written from these images when that path records the draw: an NRI-owned
    // draw binds a set of its own, and one written for it anyway would be thrown away.
    NativePicaDrawDescriptorInputs descriptorImages;
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;

    std::vector<Renderer3ds::NriPicaOwnedDrawStream> ownedStreams;
    Renderer3ds::NriPicaOwnedDrawDesc ownedDesc;
};

}  // namespace Fast
