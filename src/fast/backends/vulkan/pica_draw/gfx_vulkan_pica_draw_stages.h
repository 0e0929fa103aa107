#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace Tavro {
struct PicaEffectDecisions;
enum class PicaSceneRecordStatus : std::uint8_t;
}  // namespace Tavro
namespace Renderer3ds {
struct PicaPointShadowAssignment;
}  // namespace Renderer3ds
struct NativePicaScissorRects;
struct NativePicaTemporalState;
struct NativePicaSceneRecordInputs;
struct NativePicaShaderDrawInputs;
struct NativePicaPipelineChoice;
struct NativePicaPipelineCounters;
struct NativePicaDrawUniformInputs;
struct NativePicaDrawUniformSegments;
struct NativePicaDrawDescriptorInputs;
struct PicaDrawClassification;
struct PicaAoReliefResult;
struct PicaDrawEffectsBlock;
struct PicaDrawVertexInput;

// The stages of one native draw, in the order draw submission runs them, each over what the earlier
// stages of the same draw produced: placement and scene records (gfx_vulkan_pica_draw_viewport.cpp,
// gfx_vulkan_pica_draw_scene.cpp), texture slots, lookup table and material
// (gfx_vulkan_pica_draw_textures.cpp), shader request, program and pipeline choice
// (gfx_vulkan_pica_draw_programs.cpp), uniform segments and the descriptor set
// (gfx_vulkan_pica_draw_uniforms.cpp), and classification, surface lighting, shadow reception and
// effect blocks (gfx_vulkan_pica_draw_classify.cpp, gfx_vulkan_pica_draw_lighting.cpp). None refuses a
// draw except the scene publication's sequence lookup and the texture service.
struct VulkanPicaDrawStages {
    using FrameResources = GfxRenderingAPIVulkan::FrameResources;
    using NativePicaDirectionalReceiver = GfxRenderingAPIVulkan::NativePicaDirectionalReceiver;
    using NativePicaDrawCaster = GfxRenderingAPIVulkan::NativePicaDrawCaster;
    using NativePicaDrawPlacement = GfxRenderingAPIVulkan::NativePicaDrawPlacement;
    using NativePicaDrawTextures = GfxRenderingAPIVulkan::NativePicaDrawTextures;
    using NativePicaMaterialBundle = GfxRenderingAPIVulkan::NativePicaMaterialBundle;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;
    using NativePicaShaderProgram = GfxRenderingAPIVulkan::NativePicaShaderProgram;
    using NativePicaSurfaceLighting = GfxRenderingAPIVulkan::NativePicaSurfaceLighting;
    using NativePicaWaterSurface = GfxRenderingAPIVulkan::NativePicaWaterSurface;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // Sets the current viewport and scissor, stamps the target's content generations and paints an
    // own picture's bars into the open pass. `slots` are the draw's three texture records.
    static NativePicaDrawPlacement ApplyNativePicaViewportAndPicture(GfxRenderingAPIVulkan& r,
                                                                     const Renderer3ds::PicaDrawView& view,
                                                                     NativePicaRenderTarget& target,
                                                                     const std::array<const TextureRecord*, 3>& slots,
                                                                     const TextureRecord* defaultTexture);
    // The rectangles the draw loop records in, cut from the current scissor.
    static NativePicaScissorRects NativePicaDrawScissorRects(const GfxRenderingAPIVulkan& r,
                                                             const Renderer3ds::PicaDrawView& view,
                                                             const NativePicaDrawPlacement& placement);
    // Jitter, the temporal history's match and the push block. `viewTemporalMode` is the draw's
    // temporal mode byte; the shader result gives its temporal output.
    static NativePicaTemporalState ResolveNativePicaDrawTemporalState(GfxRenderingAPIVulkan& r,
                                                                      const Renderer3ds::PicaDrawView& view,
                                                                      const NativePicaRenderTarget& target,
                                                                      const Tavro::PicaShaderPipelineResult& shader,
                                                                      bool sceneDraw, std::uint8_t viewTemporalMode);
    static NativePicaDrawCaster CaptureNativePicaDrawCaster(GfxRenderingAPIVulkan& r,
                                                            const Renderer3ds::PicaDrawView& view,
                                                            bool opaqueWorldScene, const PicaDrawVertexInput& input,
                                                            const Tavro::PicaGeometryResolveResult& resolved);
    // The target's view and projection samples and its water lists; sets the water frame serial.
    static void RecordNativePicaSceneTargetStatistics(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                                      const Renderer3ds::PicaDrawView& view, bool sceneDraw,
                                                      bool opaqueWorldScene, const NativePicaWaterSurface& water);
    static void SubmitNativePicaSceneDistanceField(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                   const PicaDrawVertexInput& input,
                                                   const Tavro::PicaGeometryResolveResult& resolved);
    // Observes the emission of followed textures and records the draw into the live scene frame.
    // `slots` and `lookupTable` (may be null) are the draw's texture records.
    static Tavro::PicaSceneRecordStatus RecordNativePicaSceneDraw(
        GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, NativePicaSceneRecordInputs inputs,
        const NativePicaRenderTarget& target, const std::array<const TextureRecord*, 3>& slots,
        const std::array<bool, 3>& shadowSlots, const TextureRecord* lookupTable);
    // False with the texture service's message in `error`; invalid units throw std::runtime_error.
    static bool ResolveNativePicaDrawTextures(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                              NativePicaDrawTextures& textures, std::string* error);
    // Throws what the cache throws.
    static const Tavro::PicaShaderPipelineResult& ResolveNativePicaDrawShaders(GfxRenderingAPIVulkan& r,
                                                                               const Renderer3ds::PicaDrawView& view,
                                                                               const NativePicaShaderDrawInputs& inputs,
                                                                               bool* cacheHit);
    static NativePicaShaderProgram& ResolveNativePicaDrawProgram(GfxRenderingAPIVulkan& r,
                                                                 const Renderer3ds::PicaDrawView& view,
                                                                 const Tavro::PicaShaderPipelineResult& result);
    // While effects are held for their pipelines: the draw's program under them, which it draws with once
    // they run, queued for the preparation workers and kept with the renderer's held preparations.
    static void PrepareHeldNativePicaDrawProgram(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                 NativePicaShaderDrawInputs inputs);
    static NativePicaPipelineChoice ChooseNativePicaPipeline(GfxRenderingAPIVulkan& r,
                                                             const Renderer3ds::PicaDrawView& view,
                                                             const Tavro::PicaShaderPipelineResult& result,
                                                             NativePicaShaderProgram& program);
    static const Renderer3ds::PicaDevicePipelineRecord* NativePicaCoveragePipeline(
        GfxRenderingAPIVulkan& r, const NativePicaPipelineChoice& choice, const Tavro::PicaShaderPipelineResult& result,
        bool ownedDraw);
    static const NativePicaPipelineCounters& NativePicaDrawPipelineCounters(const GfxRenderingAPIVulkan& r);
    // Ensures the arena once for the draw's total, then copies its segments; throws std::runtime_error
    // "native PICA per-frame uniform arena exhausted" and std::bad_optional_access as
    // WriteNativePicaDrawUniforms does.
    static NativePicaDrawUniformSegments UploadNativePicaDrawUniforms(GfxRenderingAPIVulkan& r,
                                                                      const NativePicaDrawUniformInputs& inputs);
    // Allocates the draw's set and writes its 17 or 18 bindings in one update.
    static VkDescriptorSet WriteNativePicaDrawDescriptorSet(GfxRenderingAPIVulkan& r,
                                                            const NativePicaDrawUniformSegments& segments,
                                                            const NativePicaDrawDescriptorInputs& images);
    // The alignment every segment starts at: uniform and storage offsets alike.
    static std::uint64_t NativePicaDrawUniformAlignment(const GfxRenderingAPIVulkan& r);
    static PicaDrawClassification ClassifyNativePicaDraw(const GfxRenderingAPIVulkan& r,
                                                         const Renderer3ds::PicaDrawView& view);
    // Counts every draw that reached the computation.
    static PicaAoReliefResult ResolveNativePicaAoRelief(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                        const PicaDrawClassification& classification);
    // None unless the draw lights point shadows and the target has a consistent history.
    static std::optional<Renderer3ds::PicaPointShadowAssignment> NativePicaPointShadowAssignment(
        const GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
        const PicaDrawClassification& classification);
    static NativePicaSurfaceLighting BuildNativePicaSurfaceLighting(
        GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& classification,
        const NativePicaWaterSurface& water, const Renderer3ds::PicaPointShadowAssignment* shadows);
    // Step 14 of a draw: `receiverMode` is the result's receiver mode byte; `surfaceShadowReception`
    // is bit 3 of its second applied-feature byte.
    static NativePicaDirectionalReceiver BuildNativePicaDirectionalReceiver(
        GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view, const PicaDrawClassification& classification,
        std::uint8_t receiverMode, const NativePicaSurfaceLighting& lighting, bool materialWithFragmentLighting,
        bool surfaceShadowReception);
    static PicaDrawEffectsBlock BuildNativePicaEffectsBlock(const GfxRenderingAPIVulkan& r, bool uberProgram,
                                                            const Tavro::PicaEffectDecisions& decisions);
};

}  // namespace Fast
