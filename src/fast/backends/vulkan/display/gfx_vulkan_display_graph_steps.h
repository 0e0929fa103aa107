/*
 * Declares the steps that take one VulkanDisplayGraphInvocation through the display graph, from
 * target-end work to scanout or the copy path. All steps are static and keep nothing themselves:
 * what passes from one to the next travels in the invocation or in the backend state handed in.
 * Most stages get the narrow VulkanDisplayGraphPorts, while steps that need more take the whole
 * backend. A const parameter marks what a step only reads, so the signatures show where state can
 * change.
 */
#pragma once

#include <cstdint>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace Fast {

namespace Tavro {
// Forward declarations are enough here, even for the structs returned by value further down. A
// source that calls or defines such a function needs the full type.
struct DisplayEffectPlanInput;
// An enum can be declared ahead only with its underlying type, and std::uint8_t must match the
// full definition or the two declarations conflict.
enum class DisplayEffectPass : std::uint8_t;
struct PicaDisplayTransferPlan;
struct PicaGuideBarrierSet;
enum class ReflectionMode : std::uint8_t;
}  // namespace Tavro
namespace Renderer3ds {
struct PicaScanoutFacts;
struct PicaReflectionChoice;
enum class PicaReflectionSkip : std::uint8_t;
}  // namespace Renderer3ds

// Left incomplete on purpose of the signatures below, which take it by reference only; a source
// that reads its members has to include the header named here.
struct VulkanDisplayGraphInvocation;  // display/gfx_vulkan_pica_display_graph.h

// What the display graph's stages read and record into: every other part of the backend stays out of their reach.
struct VulkanDisplayGraphPorts {
    // All members are references, so a ports object has to be initialised in full, cannot be
    // reassigned and must not outlive the backend parts it names. A const VulkanDisplayGraphPorts&
    // does not make those parts read-only: a stage can still change them through it.
    TavroVulkanDiagnostics& diagnostics;
    VulkanDisplayPathState& displayPath;
    VulkanFrameRecording& frame;
    FrameSettingsStep& frameSettings;
    TavroVulkanGpuProfiler& profiler;
    VulkanEffectPasses& passes;
    Tavro::NriInteropContext& interop;
    Tavro::SceneSurfaceRegistry& sceneSurfaces;
    VulkanTextureTables& textureTables;
    VulkanPicaSceneState& scene;
};

// The display graph's steps over one invocation: its target-end work, plan input, stages, upscale,
// scanout or copy-path boundary and outcomes, and the display path's screen-resource invalidation.
struct VulkanDisplayGraphSteps {
    using GpuTextureCopySourceImport = GfxRenderingAPIVulkan::GpuTextureCopySourceImport;
    using NativePicaDisplayImage = GfxRenderingAPIVulkan::NativePicaDisplayImage;
    using NativePicaTargetEndDispatch = GfxRenderingAPIVulkan::NativePicaTargetEndDispatch;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;

    // Takes the backend as non-const because the ports hold non-const references to its parts.
    static VulkanDisplayGraphPorts DisplayGraphPorts(GfxRenderingAPIVulkan& r);
    // Needs only the device and the display-path state, so a caller can run it without the whole
    // backend at hand.
    static void DestroyNativePicaScanoutPipelines(VkDevice device, VulkanDisplayPathState& display);
    // The transfer plan comes in ready made and is only read; the target and the image are both
    // open to change.
    static void CopyNativePicaTargetToDisplayImage(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                                   NativePicaDisplayImage& image, std::uint32_t outputAddress,
                                                   const Tavro::PicaDisplayTransferPlan& plan);
    static void RunNativePicaTargetEndWork(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                           std::uint64_t drawIdentity);
    // Reads the backend and the invocation without changing either, and returns the plan input by
    // value, so the result does not depend on how long they live.
    static Tavro::DisplayEffectPlanInput BuildDisplayGraphPlanInput(const GfxRenderingAPIVulkan& r,
                                                                    const VulkanDisplayGraphInvocation& run);
    static bool FinishNativePicaCopyComposition(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    static void ScanOutNativePicaDisplayGraph(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    // The display path and the frame recording are read only here; results can go to the profiler
    // and the invocation.
    static void RecordDisplayGraphOutcomes(const VulkanDisplayPathState& displayPath,
                                           const VulkanFrameRecording& frameRecording, TavroVulkanGpuProfiler& profiler,
                                           VulkanDisplayGraphInvocation& run);
    // The barrier set is passed in already decided, and this step takes diagnostics and the
    // invocation but no other backend part.
    static void RecordDisplayGraphGuideBarriers(TavroVulkanDiagnostics& diagnostics,
                                                const Tavro::PicaGuideBarrierSet& barriers,
                                                VulkanDisplayGraphInvocation& run);
    static void ReturnDisplayGraphGuides(TavroVulkanDiagnostics& diagnostics, VulkanDisplayGraphInvocation& run);
    // The flag selects the direction of the transition, so calls with true and false form a pair
    // around the shader's reads.
    static void TransitionCopyPathTargetColor(VulkanDisplayGraphInvocation& run, bool toShaderRead);
    // The display graph's stages (display/gfx_vulkan_pica_display_scene_effects.cpp,
    // display/gfx_vulkan_pica_display_composite.cpp and the working-colour and scene-composite stage files).
    static void RunDisplayGraphStages(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    // The pass value selects the stage, with the same ports and invocation parameters as the
    // individual stage functions below.
    static void RunDisplayGraphStage(const VulkanDisplayGraphPorts& ports, Tavro::DisplayEffectPass pass,
                                     VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphGlobalIllumination(const VulkanDisplayGraphPorts& ports,
                                                  VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphMotion(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    // The depth and reflection stages (display/gfx_vulkan_pica_display_depth_effects.cpp).
    static void RunDisplayGraphAmbientOcclusion(const VulkanDisplayGraphPorts& ports,
                                                VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphHiZ(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    // A question about the invocation alone: it gets no ports and a const run, so asking it does
    // not alter the run.
    static bool DisplayGraphReflectionsCanRun(const VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphReflections(
        const VulkanDisplayGraphPorts& ports,
        VulkanDisplayGraphInvocation& run);  // display/gfx_vulkan_pica_display_reflections.cpp
    static void RunDisplayGraphTemporalAa(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphWorkingColor(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphComposite(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphSmaa(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphTemporalUpscaler(const VulkanDisplayGraphPorts& ports,
                                                VulkanDisplayGraphInvocation& run);
    static void RunDisplayGraphNis(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run);
    // Everything comes in as const, so the answer about reuse is formed without touching the
    // display path, the passes or the run.
    static bool DisplayGraphUpscalerReuse(const VulkanDisplayPathState& display, const VulkanEffectPasses& passes,
                                          const VulkanDisplayGraphInvocation& run);
    // The stage tells which upscaler the result belongs to, and reused whether it is an earlier
    // result; the caller passes both in.
    static void BindDisplayGraphUpscaled(const VulkanDisplayPathState& displayPath,
                                         const VulkanFrameRecording& frameRecording, VulkanEffectPasses& effectPasses,
                                         VulkanDisplayGraphInvocation& run, Tavro::DisplayEffectPass stage,
                                         bool reused);
    static void RecordDisplayGraphUpscale(const VulkanDisplayGraphPorts& ports, VulkanDisplayGraphInvocation& run,
                                          Tavro::DisplayEffectPass stage);
    // Takes the same three backend parts as BindDisplayGraphUpscaled, but no stage, since it
    // concerns the composite and not an upscaler's output.
    static void RebindDisplayGraphComposite(const VulkanDisplayPathState& displayPath,
                                            const VulkanFrameRecording& frameRecording,
                                            VulkanEffectPasses& effectPasses, VulkanDisplayGraphInvocation& run);
    // Unlike the stages above, this one receives the whole backend and so can reach parts that the
    // ports leave out.
    static void RunDisplayGraphUpscalerFallback(GfxRenderingAPIVulkan& r, VulkanDisplayGraphInvocation& run);
    // Gathers facts by value from a const backend and a const run, which leaves the scanout itself
    // to a separate step.
    static Renderer3ds::PicaScanoutFacts DisplayGraphScanoutFacts(const GfxRenderingAPIVulkan& r,
                                                                  const VulkanDisplayGraphInvocation& run);
    // The display path is the one non-const parameter, so choosing a mode may also update state
    // there; the frame, the settings and the run are only read.
    static Renderer3ds::PicaReflectionChoice DisplayGraphReflectionMode(VulkanDisplayPathState& displayPath,
                                                                        const VulkanFrameRecording& frameRecording,
                                                                        const FrameSettingsStep& frameSettings,
                                                                        const VulkanDisplayGraphInvocation& run);
    // The reflection settings' line for the scene's transfers, published when it changed.
    static void PublishReflectionSkip(VulkanDisplayPathState& displayPath, Renderer3ds::PicaReflectionSkip skip);
    // Whether the scene the target drew this frame follows the camera Global scene FOV widens.
    static void PublishFieldOfViewNote(VulkanDisplayPathState& displayPath, const VulkanFrameRecording& frameRecording,
                                       const FrameSettingsStep& frameSettings, const NativePicaRenderTarget& target);
    // GTAO's line for the nearest depth a slot's frame copied, once the slot's fence was waited for; the line
    // goes when GTAO has not run for a few frames.
    static void PublishAmbientOcclusionReach(VulkanDisplayPathState& displayPath, VkDevice device,
                                             std::uint32_t slot, std::uint64_t frame);
    // Every pass and provider drops its screen-sized images, the surfaces they published are retired and
    // every temporal history is cleared.
    static void InvalidateEffectScreenResources(VulkanDisplayPathState& displayPath, FrameSettingsStep& frameSettings,
                                                VulkanEffectPasses& effectPasses,
                                                Tavro::SceneSurfaceRegistry& sceneSurfaces);
};

}  // namespace Fast
