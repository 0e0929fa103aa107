#pragma once

// The state of one display effect graph invocation, shared by its execution and its ending (scanout
// or copy-path boundary). Private to the backend's display graph files.

#include <array>
#include <optional>
#include <string>

#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan_pica/pica_display_graph_requests.h"
#include "fast/backends/vulkan_pica/pica_display_stage_frame.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/effects/display/display_effect_execution_ledger.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/interop/passes/effect_transient_image_arena.h"
#include "fast/tavro/settings/global_illumination_sources.h"
#include "fast/tavro/shaders/water/pica_water_map.h"
#include "fast/tavro/shaders/water/pica_water_ring.h"

namespace Fast {

namespace Tavro {
enum class ReflectionMode : std::uint8_t;
}  // namespace Tavro

struct VulkanDisplayGraphInvocation {
    using GpuTextureCopySourceImport = GfxRenderingAPIVulkan::GpuTextureCopySourceImport;
    using NativePicaDisplayImage = GfxRenderingAPIVulkan::NativePicaDisplayImage;
    using NativePicaRenderTarget = GfxRenderingAPIVulkan::NativePicaRenderTarget;

    VulkanDisplayGraphInvocation(const Renderer3ds::PicaDisplayTransferView& transfer,
                                 const NativePicaDisplayImage& display, GpuTextureCopySourceImport* import,
                                 std::string* errorText, bool preUi)
        : view(transfer), image(display), copyImport(import), error(errorText), preUiComposition(preUi) {}
    VulkanDisplayGraphInvocation(const VulkanDisplayGraphInvocation&) = delete;
    VulkanDisplayGraphInvocation& operator=(const VulkanDisplayGraphInvocation&) = delete;

    bool CopyPath() const { return copyImport != nullptr; }

    const Renderer3ds::PicaDisplayTransferView& view;
    const NativePicaDisplayImage& image;
    GpuTextureCopySourceImport* copyImport;
    std::string* error;
    bool preUiComposition;
    // The graph's one trace: each stage or pass marks it as it ends, so a step is its own time.
    Renderer3ds::SlowStepTrace trace{"display_graph"};

    // The target found for the transfer (or given on the copy path), and the one prepared for passes.
    NativePicaRenderTarget* foundTarget = nullptr;
    NativePicaRenderTarget* target = nullptr;
    std::optional<Renderer3ds::PicaPerspectiveCameraState> camera;
    bool pictureRepeated = false;  // no temporal sample this frame: the last sampled picture shows again
    bool overlayPresentation = false;
    const NativePicaDisplayImage* beforeUi = nullptr;  // the matched scene-before-UI image
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkDescriptorSet scanoutSet = VK_NULL_HANDLE;

    Tavro::GlobalIlluminationSourceWeights giSources;
    bool giProviderReady = false;
    bool copyAntiAliasingAllowed = false;  // the plan input's
    Tavro::ReflectionMode reflectionMode = Tavro::ReflectionMode::Off;  // as the plan gets it
    const Renderer3ds::PicaWaterMap* waterMap = nullptr;  // the frame's, when the water check needed it
    const Renderer3ds::PicaWaterRing* waterRings = nullptr;  // the 16 rings published this frame, or none

    Tavro::DisplayEffectPlan plan;
    Tavro::DisplayEffectExecutionLedger ledger;
    std::array<Tavro::EffectPassBarrierPlan, Tavro::kDisplayEffectPassCount> barrierPlans{};
    Renderer3ds::PicaDisplayGraphExtents extents;
    // The arena's images by resource; null when not requested or the arena is not configured.
    std::array<const Tavro::NriEffectGraphTransientImageBinding*, Tavro::kEffectResourceCount> transients{};
    Tavro::DisplayEffectResourceTable table;
    std::uint64_t guideStateMask = 0;
    bool guidesComplete = false;
    bool copyColorTransitioned = false;
    Renderer3ds::PicaDisplayStageFrame stages;
};

}  // namespace Fast
