/*
 * Settles what the display graph finally shows as UpscaledOutput once the upscaler stage has run.
 * The stage leaves its picture in the run's resource table and its outcome in the stage records;
 * the step here rebinds that same table entry, first to the picture with the interface laid over
 * it, or else to an unscaled colour. The per-frame results remember a finished overlay, so a
 * reused upscale can bind it again without another draw. With an upscaler planned, the step ends
 * with UpscaledOutput bound or throws.
 */
#include <cstdio>
#include <stdexcept>
#include <string>

#include <spdlog/spdlog.h>

#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_stage_reads.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/backends/vulkan_pica/pica_ui_overlay_port.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

// The first colour resource the upscaler stage (the temporal upscaler, else NIS) reads.
R UpscalerFirstColorRead(const Tavro::DisplayEffectPlan& plan) {
    // With both passes planned, the temporal upscaler's bindings are the ones searched, in the
    // order the plan lists them.
    const Pass stage = plan.Enabled(Pass::TemporalUpscaler) ? Pass::TemporalUpscaler : Pass::NIS;
    for (const Tavro::EffectResourceUse& use : plan.Bindings(stage)) {
        if (Tavro::EffectAccessReads(use.access) && Tavro::IsEffectColorResource(use.resource)) return use.resource;
    }
    // Reached when the stage declares no colour read at all.
    return R::DisplayColor;
}

// The backend's overlay pass behind the port.
class OverlayPassPort final : public Renderer3ds::PicaUiOverlayPort {
public:
    // Holds a reference, so the pass has to outlive the port; the port below is a local of one
    // call.
    explicit OverlayPassPort(Tavro::NativeUiOverlayPass& pass) : pass_(pass) {}
    bool Execute(std::uint32_t frameSlot, std::uint64_t frameId,
                 const Tavro::NativeUiOverlayPass::Inputs& inputs) override {
        return pass_.Execute(frameSlot, frameId, inputs);
    }
    VkImage_T* OutputImage() const override { return pass_.OutputImage(); }
    VkImageView_T* OutputView() const override { return pass_.OutputView(); }
    std::string UnavailableReason() const override { return pass_.UnavailableReason(); }
    const Tavro::EffectPassBarrierExecution& LastBarrierExecution() const override {
        return pass_.LastBarrierExecution();
    }

private:
    Tavro::NativeUiOverlayPass& pass_;
};

}  // namespace

// The upscaled colour after SMAA: with the plan's UI-overlay flag it goes through the native UI overlay,
// which lays the interface drawn at display resolution over it. Then a planned upscaler that produced
// nothing is replaced by the picture it would have read, shown unscaled.
void VulkanDisplayGraphSteps::RunDisplayGraphUpscalerFallback(GfxRenderingAPIVulkan& r,
                                                              VulkanDisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::NIS) && !run.plan.Enabled(Pass::TemporalUpscaler)) return;
    // With both planned, NIS counts as the stage here: its reused flag and its declared reads are
    // used below.
    const Pass stage = run.plan.Enabled(Pass::NIS) ? Pass::NIS : Pass::TemporalUpscaler;
    bool overlayFailed = false;
    const Tavro::EffectResourceBinding* upscaled = run.table.Find(R::UpscaledOutput);
    if (run.stages.flags.upscalerBound && upscaled != nullptr && upscaled->is_image &&
        run.plan.upscale_reads_scene_target) {
        OverlayPassPort pass(r.mPasses->mNativeUiOverlay);
        Renderer3ds::PicaUiOverlayPort& overlay =
            r.mDisplayPath->mUiOverlayPort != nullptr ? *r.mDisplayPath->mUiOverlayPort : pass;
        Renderer3ds::DisplayEffectFrameResults& results = r.mDisplayPath->mDisplayEffectResults;
        // A copy, because binding or unbinding UpscaledOutput changes the entry `upscaled` points
        // to, while size and encoding are still needed afterwards.
        const Tavro::EffectResourceBinding picture = *upscaled;
        // Puts the overlay's output under the upscaler's name, with the same size and encoding, so
        // later readers need not know that an overlay ran. The image is asked for at the call, so
        // call it only once the overlay holds this frame's picture.
        const auto bindOverlay = [&] {
            if (!run.table.BindImage(R::UpscaledOutput, reinterpret_cast<std::uint64_t>(overlay.OutputImage()),
                                     reinterpret_cast<std::uint64_t>(overlay.OutputView()), picture.width,
                                     picture.height, VK_FORMAT_R16G16B16A16_SFLOAT, r.mFrame->mFrameCounter,
                                     picture.encoding)) {
                throw std::runtime_error("display effect resource binding is incomplete");
            }
        };
        // Both conditions matter: a freshly upscaled picture needs its own overlay, and a reused
        // one whose overlay failed earlier in the frame gets another try.
        if (run.stages[stage].reused && results.uiOverlayComposedThisFrame) {
            bindOverlay();
        } else {
            const Tavro::EffectResourceReadSet reads =
                ValidatedDisplayStageReads(run.plan, run.table, *r.mDiagnostics, stage);
            const Tavro::EffectResourceBinding& display = RequiredDisplayStageImageRead(reads, R::DisplayColor);
            const Tavro::EffectResourceBinding& scene = RequiredDisplayStageImageRead(reads, R::SceneTargetColor);
            Tavro::NativeUiOverlayPass::Inputs inputs;
            inputs.displayUi = reinterpret_cast<VkImage_T*>(display.image);
            inputs.displayUiFormat = display.format;
            inputs.displayScene = reinterpret_cast<VkImage_T*>(scene.image);
            inputs.displaySceneFormat = scene.format;
            // One extent is passed for both display pictures, taken from the display colour, so
            // the scene colour has to match it.
            inputs.displayWidth = display.width;
            inputs.displayHeight = display.height;
            inputs.upscaled = reinterpret_cast<VkImage_T*>(picture.image);
            inputs.upscaledFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
            inputs.outputWidth = picture.width;
            inputs.outputHeight = picture.height;
            inputs.linearOutput = picture.encoding == Tavro::SceneColorEncoding::Linear;
            // The overlay's GPU time counts towards the upscaler. The scope is closed before the
            // result is looked at, so a failure cannot leave it open.
            r.mGpuProfiler->BeginScope(r.mFrame->Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
            const bool composed = overlay.Execute(r.mFrame->Slot(), r.mFrame->mFrameCounter, inputs);
            r.mGpuProfiler->EndScope(r.mFrame->Slot(), Tavro::GpuProfileScope::Upscaler, run.commandBuffer);
            if (composed) {
                const Tavro::EffectPassBarrierExecution& transitions = overlay.LastBarrierExecution();
                r.mDiagnostics->RecordEffectGraphInternalImageTransitions(
                    transitions.PlannedGraphTransitionCount(), transitions.EmittedGraphTransitionCount(),
                    transitions.PlannedPrivateTransitionCount(), transitions.EmittedPrivateTransitionCount());
                // Set on success alone; after a failure the next transfer of the frame does not
                // take the reuse branch.
                results.uiOverlayComposedThisFrame = true;
                r.mDiagnostics->RecordNativeUiOverlay();
                bindOverlay();
            } else {
                // The overlay has a few sets per frame; a picture without it must not stop the run. The
                // display colour, which carries the interface, is shown unscaled instead.
                run.table.Unbind(R::UpscaledOutput);
                // With the entry unbound, control falls through to the unscaled fallback below;
                // this flag keeps the upscaler from being withdrawn for the overlay's failure.
                overlayFailed = true;
                const std::string text = "native UI overlay failed: " + overlay.UnavailableReason();
                // Only a change of text is reported: failures A, A, B, A give three reports, not
                // four.
                if (text != r.mDisplayPath->mLastUiOverlayFailure) {
                    r.mDisplayPath->mLastUiOverlayFailure = text;
                    std::fprintf(stderr, "CORVANE_UI_OVERLAY_FALLBACK reason=\"%s\"\n", text.c_str());
                    spdlog::warn("{}; the display is shown unscaled", text);
                }
            }
        }
    }

    // Past this point either the upscaler bound nothing or the failed overlay unbound its picture.
    if (run.table.Find(R::UpscaledOutput) != nullptr) return;
    const Tavro::EffectResourceBinding* shown =
        Renderer3ds::PicaUpscalerFallbackColor(run.table, run.plan.upscale_reads_scene_target,
                                               UpscalerFirstColorRead(run.plan));
    if (shown == nullptr) throw std::runtime_error("display effect upscaler fallback has no colour to show");
    // Copied before the table is written, since `shown` may point into it.
    const Tavro::EffectResourceBinding entry = *shown;
    // Covers whichever earlier pass wrote the colour by waiting for all commands, then makes it
    // visible to fragment shader reads. It is a plain memory barrier and changes no image layout.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(run.commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                         0, 1, &barrier, 0, nullptr, 0, nullptr);
    // The entry keeps its own size and format: a 400x240 colour is bound as 400x240, so readers
    // must take the extent from the binding and not assume the upscaled one.
    if (!run.table.BindImage(R::UpscaledOutput, entry.image, entry.view, entry.width, entry.height, entry.format,
                             r.mFrame->mFrameCounter, entry.encoding)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    // The upscaler itself produced its frame when only the overlay failed.
    if (!overlayFailed) r.WithdrawFailedUpscaler(r.mFrameSettings->settings.AA.Upscaler.Provider);
}

}  // namespace Fast
