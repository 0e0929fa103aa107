/*
 * Declares static functions that carry one draw through its steps. The struct holds no data, so
 * state comes in through the arguments: either the whole renderer or just the tables a step reads
 * and writes. A draw's own results travel by reference in its work and texture records, which the
 * steps fill for one another. Const parameters show what a step leaves alone, which is the
 * quickest way to see which state a call can change.
 */
#pragma once

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace Renderer3ds {
// Forward declarations are enough even for types returned by value here, since a function may be
// declared with an incomplete return type. Code that calls or defines such a function needs the
// full definition included first.
struct PicaSurfaceCalibrationRenderer;
}  // namespace Renderer3ds
struct NativePicaPipelineServices;
struct PicaDrawClassificationContext;
struct PicaDrawClassification;
struct PicaDrawReflectionProfile;
struct PicaDrawDiagnosticOutcome;

// The draw path's own steps over the backend's state: the draw's run, seam softening, blocks, owned draws and commands,
// and the stages only draw submission calls.
struct VulkanPicaDrawSteps {
    using NativePicaDrawCaster = GfxRenderingAPIVulkan::NativePicaDrawCaster;
    using NativePicaDrawPlacement = GfxRenderingAPIVulkan::NativePicaDrawPlacement;
    using NativePicaDrawTextures = GfxRenderingAPIVulkan::NativePicaDrawTextures;
    using NativePicaDrawWork = GfxRenderingAPIVulkan::NativePicaDrawWork;
    using NativePicaGeometryPlacement = GfxRenderingAPIVulkan::NativePicaGeometryPlacement;
    using NativePicaMaterialBundle = GfxRenderingAPIVulkan::NativePicaMaterialBundle;
    using NativePicaPipelineAcquisition = GfxRenderingAPIVulkan::NativePicaPipelineAcquisition;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;
    using NativePicaShaderProgram = GfxRenderingAPIVulkan::NativePicaShaderProgram;
    using NativePicaUberUnavailable = GfxRenderingAPIVulkan::NativePicaUberUnavailable;
    using ShaderPreparationMode = GfxRenderingAPIVulkan::ShaderPreparationMode;
    using TextureRecord = GfxRenderingAPIVulkan::TextureRecord;

    // Each throws std::runtime_error with the refusal; false only for a texture the service refused.
    static bool RunNativePicaDraw(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                  NativePicaDrawWork& work, std::string* error);
    // Returns nothing and takes the view as const, so whatever it produces can reach the caller
    // only through the work record or the geometry state.
    static void RunNativePicaSeamSoftening(VulkanPicaGeometryState& geometryState,
                                           const Renderer3ds::PicaDrawView& view, NativePicaDrawWork& work);
    // The target is mutable here, unlike in BuildNativePicaOwnedDraw, so a caller must not assume
    // that it is unchanged afterwards.
    static void UploadNativePicaDrawBlocks(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                           NativePicaDrawWork& work, NativePicaRenderTarget& target);
    // Frame recording, texture tables, view and target are read-only here; of the arguments, the
    // work record and the diagnostics are the ones it can write.
    static void BuildNativePicaOwnedDraw(const VulkanFrameRecording& frameRecording,
                                         const VulkanTextureTables& textureTables, TavroVulkanDiagnostics& diagnostics,
                                         const Renderer3ds::PicaDrawView& view, NativePicaDrawWork& work,
                                         const NativePicaRenderTarget& target);
    // Takes the renderer, the work record and the target as mutable, while the view stays const.
    static void RecordNativePicaDrawCommands(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                             NativePicaDrawWork& work, NativePicaRenderTarget& target);
    // Asks the adapter once and keeps the answer in `draw`, which is why that parameter is not
    // const. A first call made without a physical device stores false for good, so make it after
    // the adapter has been chosen.
    static bool NativePicaFragmentPrimitiveIds(VulkanPicaDrawState& draw, const VulkanDeviceCore& core);
    static NativePicaPipelineServices NativePicaDrawPipelineServices(GfxRenderingAPIVulkan& r,
                                                                     const Tavro::PicaShaderPipelineResult& result);
    static Renderer3ds::PicaSurfaceCalibrationRenderer SurfaceCalibrationRenderer(const GfxRenderingAPIVulkan& r);
    // Takes the three read-only sources it draws on instead of the renderer, so its dependencies
    // stay visible in the signature.
    static PicaDrawClassificationContext NativePicaDrawClassificationContext(
        const FrameSettingsStep& frameSettings, const Renderer3ds::PicaCompositionSchedule& schedule,
        const VulkanPicaPipelineTables& pipelines);
    // Material problems leave the draw without a material; never fails.
    static void ResolveNativePicaDrawMaterial(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                              bool surfaceLightingBlock, std::optional<std::uint8_t> excludedUnit,
                                              NativePicaDrawTextures& textures);
    // `resolutionStatus` may be null when there is no specific outcome to pass on; the seam status
    // text then falls back to a general message. Call it after ResolveNativePicaDrawMaterial,
    // which sets the material that it reports on.
    static void ReportNativePicaDrawMaterialSeams(VulkanPicaDrawState& drawState, const VulkanDeviceCore& core,
                                                  const NativePicaDrawTextures& textures,
                                                  const std::string* resolutionStatus);
    // Of its arguments only the diagnostics can be written, so calling it leaves the
    // classification, profile and outcome as they were.
    static void RecordNativePicaDrawDiagnostics(const VulkanFrameRecording& frameRecording,
                                                const FrameSettingsStep& frameSettings,
                                                TavroVulkanDiagnostics& diagnostics,
                                                const Renderer3ds::PicaDrawView& view,
                                                const PicaDrawClassification& classification,
                                                const PicaDrawReflectionProfile& profile,
                                                const PicaDrawDiagnosticOutcome& outcome);
    // Empty unless the classification wants a reflection profile.
    static PicaDrawReflectionProfile ResolveNativePicaReflectionProfile(const GfxRenderingAPIVulkan& r,
                                                                        const Renderer3ds::PicaDrawView& view,
                                                                        const PicaDrawClassification& classification);
    // The scene view, the publication table and the draw's grass surface, for opaque-world scene draws
    // of a presentation frame. Throws std::runtime_error for a draw missing from the sequence.
    static void PublishNativePicaDrawScene(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                           bool opaqueWorldScene, std::uint8_t grassFlag, bool perspective);
    // Receives the frame counter by value and no renderer, so the target is the one argument
    // through which an observation can be kept.
    static void ObserveNativePicaReflectionEnvironment(std::uint64_t frameCounter, NativePicaRenderTarget& target,
                                                       const Renderer3ds::PicaDrawView& view, bool sceneDraw,
                                                       std::uint64_t fragmentShader);
    // Called wherever a slot's arena is rewound or its buffer replaced.
    static void ForgetNativePicaSurfaceLightingBlock(VulkanPicaDrawState& draw, std::uint32_t slot);
};

}  // namespace Fast
