#include <stdexcept>

#include "fast/backends/vulkan/display/gfx_vulkan_pica_display_graph.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"

namespace Fast {
namespace {

using Pass = Tavro::DisplayEffectPass;
using R = Tavro::EffectResource;

// The first colour resource the upscaler stage (the temporal upscaler, else NIS) reads.
R UpscalerFirstColorRead(const Tavro::DisplayEffectPlan& plan) {
    const Pass stage = plan.Enabled(Pass::TemporalUpscaler) ? Pass::TemporalUpscaler : Pass::NIS;
    for (const Tavro::EffectResourceUse& use : plan.Bindings(stage)) {
        if (Tavro::EffectAccessReads(use.access) && Tavro::IsEffectColorResource(use.resource)) return use.resource;
    }
    return R::DisplayColor;
}

}  // namespace

// A planned upscaler that produced nothing: the picture it would have read is shown unscaled.
void GfxRenderingAPIVulkan::RunDisplayGraphUpscalerFallback(DisplayGraphInvocation& run) {
    if (!run.plan.Enabled(Pass::NIS) && !run.plan.Enabled(Pass::TemporalUpscaler)) return;
    if (run.table.Find(R::UpscaledOutput) != nullptr) return;
    const Tavro::EffectResourceBinding* shown =
        Renderer3ds::PicaUpscalerFallbackColor(run.table, run.plan.upscale_reads_scene_target,
                                               UpscalerFirstColorRead(run.plan));
    if (shown == nullptr) throw std::runtime_error("display effect upscaler fallback has no colour to show");
    const Tavro::EffectResourceBinding entry = *shown;
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(run.commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                         0, 1, &barrier, 0, nullptr, 0, nullptr);
    if (!run.table.BindImage(R::UpscaledOutput, entry.image, entry.view, entry.width, entry.height, entry.format,
                             mFrameCounter, entry.encoding)) {
        throw std::runtime_error("display effect resource binding is incomplete");
    }
    WithdrawFailedUpscaler(mFrameSettings->settings.AA.Upscaler.Provider);
}

}  // namespace Fast
