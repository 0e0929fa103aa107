#include <cstdio>
#include <string>
#include <utility>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_slots.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;

// The stages in the order the graph runs them: the scene effects, then the composite, anti-aliasing and
// upscaling stages. A stage whose pass has not landed in this backend does nothing and stays
// not attempted unless a step stands in for it.
constexpr Pass kStageOrder[] = {Pass::Motion,      Pass::AmbientOcclusion, Pass::GlobalIllumination,
                                Pass::HiZ,         Pass::WorkingColor,     Pass::Reflections,
                                Pass::Composite,   Pass::TAA,              Pass::TemporalUpscaler,
                                Pass::NIS,         Pass::SMAA};

}  // namespace

void GfxRenderingAPIVulkan::RunDisplayGraphStages(DisplayGraphInvocation& run) {
    for (const Pass pass : kStageOrder) RunDisplayGraphStage(pass, run);
}

void GfxRenderingAPIVulkan::RunDisplayGraphStage(Pass pass, DisplayGraphInvocation& run) {
    const Renderer3ds::PicaDisplayStageStep& step = mDisplayPath->mStageSteps[static_cast<std::size_t>(pass)];
    if (!step) return;
    Renderer3ds::PicaDisplayStageContext context{run.plan, run.table, run.stages};
    context.commandBuffer = run.commandBuffer;
    context.frameSlot = mFrame->Slot();
    context.frameId = mFrameCounter;
    context.copyPath = run.CopyPath();
    context.targetPresent = run.target != nullptr;
    if (run.target != nullptr) {
        context.targetWidth = run.target->width;
        context.targetHeight = run.target->height;
    }
    step(context);
}

void GfxRenderingAPIVulkan::PublishGlobalIlluminationStatus(Tavro::GlobalIlluminationMode mode) {
    Tavro::GlobalIlluminationProviderStatus status;
    status.Mode = mode;
    const bool screenSpace = mode == Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    if (screenSpace) {
        status.Available = mPasses->mScreenSpaceGi.KernelsReady();
        if (!status.Available) status.Reason = mPasses->mScreenSpaceGi.LastError();
    }
    const std::optional<Tavro::GlobalIlluminationProviderStatus>& last = mDisplayPath->mLastGiStatus;
    if (last.has_value() && last->Mode == status.Mode && last->Available == status.Available &&
        last->Reason == status.Reason) {
        return;
    }
    mDisplayPath->mLastGiStatus = status;
    if (screenSpace) {
        std::fprintf(stderr, "CORVANE_SCREEN_SPACE_GI ready=%d reason=\"%s\"\n", status.Available ? 1 : 0,
                     status.Reason.c_str());
    }
    Tavro::GraphicsSettingsRuntime::Instance().PublishGlobalIlluminationStatus(std::move(status));
}

}  // namespace Fast
