/*
 * Handles guest display transfers and the steps around them. A plain transfer finds the render
 * target at the input address, finishes its pending scene work and copies it into a display image
 * filed under the output address. A later transfer marked present looks that image up and passes
 * it to the display graph. ComposeNativePicaSceneForCopy runs the same graph directly on a target
 * for a texture copy, and PrepareOverlay presents the last picture again if this frame has none
 * before opening the overlay pass. The methods share the target store, the composition schedule
 * and the display path state, and they need an active frame to record commands.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_targets/gfx_vulkan_pica_target_state.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/backends/vulkan/gfx_vulkan_trace_total.h"
#include "fast/pica/pica_display_composition.h"
#include "fast/pica/pica_extension_schedule.h"
#include "fast/tavro/diagnostics/slow_step_trace.h"
#include "fast/tavro/grass/native_pica_grass_hooks.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/device/gfx_vulkan_swapchain_state.h"
#include "fast/tavro/diagnostics/tavro_vulkan_gpu_profiler.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_scene_state.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/tavro/effects/display/pica_display_transfer_plan.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_graph_steps.h"
#include "fast/nri/corvane_nri/vulkan_image_barriers.h"

namespace Fast {
namespace {

// SubmitPicaDisplayTransfer refuses a flags word that has either of these bits set.
constexpr std::uint32_t kTextureCopyFlag = 1u << 3;
constexpr std::uint32_t kBlock32Flag = 1u << 16;
// The first eight transfers without a target are printed; later ones are still counted.
constexpr std::uint64_t kWithoutTargetMessages = 8;

// Takes bits 24 and 25 of the flags: 0x02000000 gives 2, and 0x03000000 gives 3, which the
// transfer refuses.
std::uint32_t ScalingMode(std::uint32_t flags) { return (flags >> 24) & 3u; }

// The schedule looks targets up by this reference, so it carries the whole identity of the target:
// namespace, both addresses, size and both formats.
Renderer3ds::PicaCompositionTargetReference TargetReference(const Renderer3ds::NativePicaRenderTargetKey& key) {
    return {key.render_target_namespace, key.color_physical_address, key.depth_physical_address,
            key.framebuffer_width, key.framebuffer_height, key.framebuffer_color_format,
            key.framebuffer_depth_format};
}

std::uint8_t CompositionState(Renderer3ds::PicaCompositionDomain domain) {
    switch (domain) {
        case Renderer3ds::PicaCompositionDomain::Scene: return 1;
        case Renderer3ds::PicaCompositionDomain::Ui: return 2;
        default: return 0;
    }
}

// Callers may pass no error string; the failure is then reported by the return value alone.
void Fail(std::string* error, const std::exception& failure) {
    if (error != nullptr) *error = failure.what();
}

}  // namespace

// Decides which effects are due for a target and records nothing itself. A drawIdentity of 0
// stands for a display transfer, another value for a composition just before that draw. An invalid
// schedule yields an empty result, so nothing runs.
GfxRenderingAPIVulkan::NativePicaTargetEndDispatch GfxRenderingAPIVulkan::ResolveNativePicaTargetEndDispatch(
    const Renderer3ds::PicaCompositionSchedule& schedule, const Renderer::ExtensionPassSchedulePlan& directionalShadowMap,
    const Renderer::ExtensionPassSchedulePlan& pointShadowMap, bool grassProviderValid,
    const Renderer3ds::PicaCompositionTargetReference& target, std::uint64_t drawIdentity, bool targetHasGrass,
    bool grassAlreadyDrawn) {
    NativePicaTargetEndDispatch due;
    if (!schedule.Valid()) return due;
    // At a display transfer only target-end anchors are due: before-draw anchors ran before their draw.
    const auto shadowAnchor = [&](const Renderer::ExtensionPassSchedulePlan& plan)
        -> const Renderer3ds::PicaCompositionStageAnchor* {
        if (!plan.Valid()) return nullptr;
        const Renderer3ds::PicaCompositionStageAnchor* anchor =
            Renderer3ds::FindPicaEffectPassAnchor(schedule, plan, target);
        if (anchor == nullptr || !schedule.Reached(*anchor)) return nullptr;
        // Take a reached anchor that belongs before a draw: with identity 42 it is returned, with
        // identity 0 it is dropped. A reached target-end anchor is returned in both cases.
        return drawIdentity != 0 || anchor->at_target_end ? anchor : nullptr;
    };
    due.directionalShadow = shadowAnchor(directionalShadowMap);
    due.pointShadow = shadowAnchor(pointShadowMap);
    if (grassProviderValid) {
        const Renderer3ds::PicaCompositionStageAnchor* anchor = schedule.FindPublishedGeometryAnchor(target);
        // Grass needs a target-end anchor in both cases, and a target that has grass not yet
        // drawn. At a transfer that is enough, as the target has ended; before a draw the schedule
        // must also have reached the anchor.
        if (anchor != nullptr && anchor->at_target_end && targetHasGrass && !grassAlreadyDrawn) {
            due.grass = drawIdentity == 0 || schedule.Reached(*anchor);
        }
    }
    return due;
}

// Carries out what ResolveNativePicaTargetEndDispatch found due. SubmitPicaDisplayTransfer calls
// it with identity 0, ComposeNativePicaSceneForCopy with the identity of the draw it precedes.
void VulkanDisplayGraphSteps::RunNativePicaTargetEndWork(GfxRenderingAPIVulkan& r, NativePicaRenderTarget& target,
                                                         std::uint64_t drawIdentity) {
    const NativePicaTargetEndDispatch due = r.ResolveNativePicaTargetEndDispatch(
        *r.mPicaCompositionSchedule, r.mFrameSettings->directionalShadowSchedule, r.mFrameSettings->pointShadowSchedule,
        r.mFrameSettings->grassGeometryPlan.Valid(), TargetReference(target.key), drawIdentity,
        r.mDisplayPath->mSceneGeometryTargets.contains(target.key),
        r.mDisplayPath->mGrassDrawnTargets.contains(target.key));
    const Tavro::GraphicsSettings& settings = r.mFrameSettings->settings;
    if (due.directionalShadow != nullptr) r.TryRenderDirectionalShadowMap(target, settings, *due.directionalShadow);
    if (due.pointShadow != nullptr) r.TryRenderPointShadowMaps(target, settings, *due.pointShadow);
    if (due.grass) r.TryRenderInteractiveGrass(target, settings, 0);
}

bool GfxRenderingAPIVulkan::NativePicaSceneFullyResolvedForTarget(std::uint64_t ns, std::uint32_t colorAddress) const {
    if (colorAddress == 0) return false;
    const NativePicaRenderTarget* target = std::as_const(*mPicaTargets).FindByColorAddress(ns, colorAddress);
    // Generation 0 means the effects were not resolved. Otherwise the stamp must match the current
    // content: resolved at 5 with the content now at 6 gives false, because something changed the
    // target since.
    return target != nullptr && target->scene_effects_resolved_generation != 0 &&
           target->scene_effects_resolved_generation == target->content_generation;
}

// Takes one of three routes: a texture copy, a present of an earlier display image, or a copy from
// a render target into a display image. Standard exceptions raised on the way become a false
// return with the message in error.
bool GfxRenderingAPIVulkan::SubmitPicaDisplayTransfer(const Renderer3ds::PicaDisplayTransferView& view,
                                                      std::string* error) {
    Renderer3ds::SlowStepTrace trace("display_transfer");
    const SlowStepTotalMark total(trace);
    try {
        if (mFrame->mFrameActive) {
            mGpuProfiler->Mark(mFrame->Slot(), "display_transfer_submit", mFrame->CommandBuffer());
        }
        // A transfer or copy reads guest memory a held fill has already written.
        if (mFrame->mFrameActive) FlushHeldNativePicaClears(nullptr);
        // Sent on before the checks below, so a texture copy is not held to the sizes and
        // completion id that a display transfer must have.
        if (view.texture_copy_bytes != 0) return SubmitNativePicaTextureCopy(view, error);
        if (!mFrame->mFrameActive || view.completion_id == 0 || view.input_width == 0 || view.input_height == 0 ||
            view.output_width == 0 || view.output_height == 0) {
            throw std::runtime_error("native PICA display transfer is incomplete");
        }
        if ((view.flags & (kTextureCopyFlag | kBlock32Flag)) != 0 || ScalingMode(view.flags) == 3) {
            throw std::runtime_error("native PICA display transfer mode is unsupported");
        }

        if (view.present) {
            // The image must have been filled by an earlier transfer to the same namespace and
            // output address; an entry that exists but was not yet written does not count.
            const NativePicaDisplayImage* found =
                mPicaTargets->FindDisplayImage({view.target_namespace, view.output_physical_address});
            if (found != nullptr && found->initialized) {
                // A copy: the graph may replace display images while it runs.
                const NativePicaDisplayImage image = *found;
                return ExecuteNativePicaDisplayGraph(view, image, nullptr, nullptr, error, false);
            }
            // The guest showed a buffer it drew itself: nothing of ours to present, and an earlier frame's
            // picture must not stand in for it, so the frame ends on the cleared swap-chain image.
            if (mPicaTargets->SourceWithoutTarget(view.target_namespace, view.input_physical_address)) {
                // With this reset, PrepareOverlay finds no transfer to present again and returns
                // without opening its pass.
                mDisplayPath->mLastPresentedTransfer.reset();
                ++mDisplayPath->mClearedPresentationsWithoutTarget;
                return true;
            }
            throw std::runtime_error("native PICA display transfer output has no GPU snapshot");
        }

        NativePicaRenderTarget* target =
            mPicaTargets->FindByColorAddress(view.target_namespace, view.input_physical_address);
        if (target == nullptr) {
            // This mark is what the present branch looks for later. Without it, presenting this
            // source would end in the missing snapshot error instead of a cleared image.
            mPicaTargets->MarkSourceWithoutTarget(view.target_namespace, view.input_physical_address);
            ++mDisplayPath->mTransfersWithoutTargetCount;
            if (mDisplayPath->mTransfersWithoutTargetCount <= kWithoutTargetMessages) {
                std::fprintf(stderr,
                             "CORVANE_PICA_TRANSFER_WITHOUT_TARGET count=%llu namespace=%llu input=0x%08X "
                             "output=0x%08X frame=%llu\n",
                             static_cast<unsigned long long>(mDisplayPath->mTransfersWithoutTargetCount),
                             static_cast<unsigned long long>(view.target_namespace), view.input_physical_address,
                             view.output_physical_address, static_cast<unsigned long long>(mFrame->mFrameCounter));
            }
            // Counts as success: the guest may transfer memory that was not drawn through a render
            // target here.
            return true;
        }
        if (target->key.framebuffer_width < view.input_width || target->key.framebuffer_height < view.input_height) {
            throw std::runtime_error("native PICA display transfer exceeds its Vulkan render target");
        }

        // The main screen keeps full resolution if the swap chain is at least 480 pixels high: 480
        // by 400 on a 1080 high window qualifies, on a 400 high one it does not.
        const bool mainScreen = target->key.framebuffer_width == 480 && target->key.framebuffer_height == 400 &&
                                mSwapchainState->Extent().height >= 480;
        Tavro::PicaDisplayTransferPlanInput input;
        // The view gives the guest's sizes, while the source size is that of the Vulkan image
        // behind the target. The plan derives the output size and the sampling steps from both.
        input.input_width = view.input_width;
        input.input_height = view.input_height;
        input.output_width = view.output_width;
        input.output_height = view.output_height;
        input.source_width = target->width;
        input.source_height = target->height;
        input.transfer_flags = view.flags;
        input.keep_full_resolution = mainScreen;
        std::string planError;
        const Tavro::PicaDisplayTransferPlan plan = Tavro::BuildPicaDisplayTransferPlan(input, &planError);
        if (!plan.valid) throw std::runtime_error("native PICA display transfer plan failed: " + planError);
        if (target->key.framebuffer_width == 480 && target->key.framebuffer_height == 400) {
            // The guest framebuffer is stored rotated: its width runs along the display's height.
            Tavro::GraphicsSettingsRuntime::Instance().PublishSceneExtent(plan.output_height, plan.output_width);
        }

        mDisplayPath->mNativeSceneView.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0],
                                               SamplePerspective(target));
        // Work still owed to the target has to land before the copy, or the display image would
        // miss it. Identity 0 tells the dispatch that the target has ended.
        VulkanDisplayGraphSteps::RunNativePicaTargetEndWork(*this, *target, 0);
        // Copies, blits and their barriers are recorded next, and Vulkan does not allow a blit
        // inside a render pass.
        EndNativePicaAndLegacyPasses();

        NativePicaDisplayImage& image = GetOrCreateNativePicaDisplayImage(
            view.target_namespace, view.output_physical_address, plan.output_width, plan.output_height);
        // The image itself has the size from the plan; these two fields keep the size the guest
        // asked for.
        image.output_width = view.output_width;
        image.output_height = view.output_height;

        const Renderer3ds::PicaCompositionTargetReference reference = TargetReference(target->key);
        const Renderer3ds::PicaDisplayComposition composition =
            Renderer3ds::ResolvePicaDisplayComposition(*mPicaCompositionSchedule, reference);
        // The composition facts travel with the display image, because a present may come later,
        // when the schedule can no longer be asked about this moment.
        image.composition_state = CompositionState(composition.domain);
        image.composition_sequence = composition.sequence_id;
        image.scene_composed = composition.complete;
        // Asked after the target-end work, so that the answer describes the content that is about
        // to be copied.
        image.scene_fully_resolved =
            NativePicaSceneFullyResolvedForTarget(target->key.render_target_namespace, target->key.color_physical_address);
        mDiagnostics->RecordPicaDisplayComposition(composition.domain, composition.complete);

        const Renderer3ds::NativePicaDisplayImageKey imageKey{view.target_namespace, view.output_physical_address};
        // Depth is linked to the picture only if the target has a depth view and its scene is
        // composed or resolved. Otherwise an older link is dropped, so that this picture is not
        // paired with the depth of an earlier one.
        if (target->depth.view != VK_NULL_HANDLE && (image.scene_composed || image.scene_fully_resolved)) {
            mPicaTargets->RecordDisplayDepth(imageKey, target->key);
        } else {
            mPicaTargets->ForgetDisplayDepth(imageKey);
        }

        VulkanDisplayGraphSteps::CopyNativePicaTargetToDisplayImage(*this, *target, image, view.output_physical_address,
                                                                    plan);
        // Set after the copy, which still needs the old value to know whether the image held a
        // picture and which layout it was in.
        image.initialized = true;
        mDisplayPath->mPictureKeptOverReset = false;
        mDisplayPath->mLoadPicture.shown = false;
        ++mDisplayPath->mDisplayTransferCount;
        mDiagnostics->RecordDisplayTransfer(false, 0, static_cast<std::uint32_t>(mPicaTargets->mNativePicaSampleCount));
        return true;
    } catch (const std::exception& failure) {
        Fail(error, failure);
        return false;
    }
}

// Tries the NRI copy first and falls back to a Vulkan blit if that reports failure. The copy of
// the scene before the interface is made on the NRI route alone. Both routes close the profiler
// scope opened at the top.
void VulkanDisplayGraphSteps::CopyNativePicaTargetToDisplayImage(GfxRenderingAPIVulkan& r,
                                                                 NativePicaRenderTarget& target,
                                                                 NativePicaDisplayImage& image,
                                                                 std::uint32_t outputAddress,
                                                                 const Tavro::PicaDisplayTransferPlan& plan) {
    const VkCommandBuffer commandBuffer = r.mFrame->CommandBuffer();
    r.mGpuProfiler->BeginScope(r.mFrame->Slot(), Tavro::GpuProfileScope::DisplayTransfer, commandBuffer);
    Tavro::NriPicaDisplayCopyDesc copy;
    copy.frame_slot = r.mFrame->Slot();
    copy.frame_serial = r.mFrame->mFrameCounter;
    copy.source = target.color.image;
    copy.destination = image.slot.image;
    copy.format = VK_FORMAT_R8G8B8A8_UNORM;
    copy.source_width = plan.source_width;
    copy.source_height = plan.source_height;
    copy.destination_width = plan.output_width;
    copy.destination_height = plan.output_height;
    // The steps are source pixels per output pixel, as the blit arithmetic below shows: 400 output
    // columns at a step of 2 cover 800 source columns.
    copy.sample_count_x = plan.x_step;
    copy.sample_count_y = plan.y_step;
    copy.preserve_destination = image.initialized ? 1 : 0;
    // The target's colour is a copy source and the display image a copy destination.
    copy.copy_when_exact = 1;
    // Cleared ahead of both routes, so a value from an earlier transfer does not survive a blit or
    // a skipped snapshot.
    image.scene_before_ui_copied = false;
    if (r.mDisplayPath->mNriPicaDisplayCopy.Execute(copy)) {
        r.mDiagnostics->RecordNriPicaDisplayCopy(true, r.mDisplayPath->mNriPicaDisplayCopy.LastBarrierCount());
        const NativePicaDisplayImage* before = r.mPicaTargets->FindSceneBeforeUiImage(
            0, {target.key.render_target_namespace, target.key.color_physical_address});
        // The snapshot is used only if it matches this picture. Its generation must be set and
        // equal to the current content, so one taken at 7 is passed over once the content is at 8.
        // Its size must equal the target's, because the copy below reuses the same source size and
        // steps.
        if (r.mFrameSettings->features.uiOverlayPass && image.scene_fully_resolved &&
            target.scene_before_ui_generation != 0 && target.scene_before_ui_generation == target.content_generation &&
            before != nullptr && before->initialized && before->width == target.width &&
            before->height == target.height) {
            // The source snapshot is found in set 0 by the target's colour address; the scaled one
            // goes into set 1 under the output address, like the display image it accompanies.
            NativePicaDisplayImage& snapshot = r.GetOrCreateNativePicaDisplayImage(
                r.mPicaTargets->SceneBeforeUiImages(1), target.key.render_target_namespace, outputAddress,
                plan.output_width, plan.output_height);
            Tavro::NriPicaDisplayCopyDesc snapshotCopy = copy;
            snapshotCopy.source = before->slot.image;
            snapshotCopy.source_rests_as_shader_resource = 1;
            snapshotCopy.copy_when_exact = 0;  // a display image need not be a copy source
            snapshotCopy.destination = snapshot.slot.image;
            snapshotCopy.preserve_destination = snapshot.initialized ? 1 : 0;
            // A failure here leaves the flag false, and the main copy, already recorded, still
            // stands.
            image.scene_before_ui_copied = r.mDisplayPath->mNriPicaDisplayCopy.Execute(snapshotCopy);
            if (image.scene_before_ui_copied) {
                snapshot.initialized = true;
                r.mDiagnostics->RecordSceneBeforeUi(true, true);
            }
        }
        r.mGpuProfiler->EndScope(r.mFrame->Slot(), Tavro::GpuProfileScope::DisplayTransfer, commandBuffer);
        return;
    }

    // Plain Vulkan blit.
    // The target is blitted from and drawn on again; the display image is written and sampled. The
    // stages are those of the two batched barriers.
    using corvane_nri::VulkanImageUse;
    const VulkanImageUse drawn{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
    const VulkanImageUse blitFrom{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT};
    const VulkanImageUse blitTo{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT};
    const VulkanImageUse sampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT};
    const VulkanImageUse drawnAgain{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT};
    const VkImageSubresourceRange range = corvane_nri::VulkanColorRange();
    // The target's colour writes must be finished and visible before the blit reads them. A
    // display image without a picture starts from an empty use, since it has no sampled layout to
    // leave.
    std::array<VkImageMemoryBarrier, 2> barriers{
        corvane_nri::VulkanImageBarrier(target.color.image, range, drawn, blitFrom),
        corvane_nri::VulkanImageBarrier(image.slot.image, range, image.initialized ? sampled : VulkanImageUse{},
                                        blitTo)};
    // The source stages cover both images: colour output for the target that was drawn, fragment
    // and compute shaders for the display image that may still be sampled.
    vkCmdPipelineBarrier(commandBuffer,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                             VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr,
                         static_cast<std::uint32_t>(barriers.size()), barriers.data());

    VkImageBlit blit{};
    blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // Clamped because a blit may not read outside its source: 240 columns at a step of 2 ask for
    // 480, and a 470 wide source limits that to 470. The product is taken in 64 bits so it cannot
    // wrap before the comparison.
    const std::uint64_t sourceX = std::min<std::uint64_t>(std::uint64_t{plan.output_width} * plan.x_step, plan.source_width);
    const std::uint64_t sourceY =
        std::min<std::uint64_t>(std::uint64_t{plan.output_height} * plan.y_step, plan.source_height);
    blit.srcOffsets[1] = {static_cast<std::int32_t>(sourceX), static_cast<std::int32_t>(sourceY), 1};
    blit.dstOffsets[1] = {static_cast<std::int32_t>(plan.output_width), static_cast<std::int32_t>(plan.output_height), 1};
    // At one to one, nearest copies the pixels unchanged. At a step of 2 the sample point falls
    // midway between two source pixels, so linear filtering averages them.
    const VkFilter filter = plan.x_step == 1 && plan.y_step == 1 ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
    vkCmdBlitImage(commandBuffer, target.color.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.slot.image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);

    // The target goes back to being a colour attachment, with read access as well, because later
    // drawing may load or blend over what it holds. The display image is left in the sampled
    // layout that the next transfer's barrier expects.
    barriers[0] = corvane_nri::VulkanImageBarrier(target.color.image, range, blitFrom, drawnAgain);
    barriers[1] = corvane_nri::VulkanImageBarrier(image.slot.image, range, blitTo, sampled);
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                         nullptr, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
    r.mGpuProfiler->EndScope(r.mFrame->Slot(), Tavro::GpuProfileScope::DisplayTransfer, commandBuffer);
}

// Runs the display graph on a target that is still in use and returns the image to copy from in
// out. With an anchor the call stands for a composition before drawIdentity; without one the
// schedule's own verdict on completeness is used.
bool GfxRenderingAPIVulkan::ComposeNativePicaSceneForCopy(NativePicaRenderTarget& target, std::uint64_t drawIdentity,
                                                          GpuTextureCopySourceImport& out, std::string* error,
                                                          const Renderer3ds::PicaCompositionStageAnchor* anchor) {
    // Emptied first and again on the failure paths, so a caller does not mistake an old image for
    // a result.
    out = GpuTextureCopySourceImport{};
    try {
        if (mFrame->mFrameActive) mGpuProfiler->Mark(mFrame->Slot(), "compose_for_copy", mFrame->CommandBuffer());
        if (!mFrame->mFrameActive || target.color.image == VK_NULL_HANDLE || target.key.framebuffer_width == 0 ||
            target.key.framebuffer_height == 0 || !mPicaCompositionSchedule->Valid()) {
            throw std::runtime_error("native scene boundary has no composable frame state");
        }
        mDisplayPath->mNativeSceneView.Publish(mFrame->mFrameCounter, mPicaScene->mSceneFrames[0],
                                               SamplePerspective(&target));
        const Renderer3ds::PicaCompositionTargetReference reference = TargetReference(target.key);
        const Renderer3ds::PicaDisplayComposition composition =
            Renderer3ds::ResolvePicaDisplayComposition(*mPicaCompositionSchedule, reference);
        // Compared by address: the anchor must be the very entry the schedule holds for this
        // target and draw, and must have been reached. An equal copy would be refused.
        if (anchor != nullptr) {
            const Renderer3ds::PicaCompositionStageAnchor* expected = mPicaCompositionSchedule->FindAnchorBeforeDraw(
                static_cast<Renderer::ExtensionStage>(9), reference, drawIdentity);
            if (expected != anchor || !mPicaCompositionSchedule->Reached(*anchor)) {
                throw std::runtime_error("native pre-UI composition has no reached schedule anchor");
            }
        }
        // The target-end work is run here only for a schedule whose Purpose() is 0. The draw
        // identity lets reached anchors before a draw count as due too.
        if (mPicaCompositionSchedule->Purpose() == 0)
            VulkanDisplayGraphSteps::RunNativePicaTargetEndWork(*this, target, drawIdentity);

        // Describes a transfer of the target onto itself: input and output share one address and
        // one size, so no scaling is asked for.
        Renderer3ds::PicaDisplayTransferView view;
        view.target_namespace = target.key.render_target_namespace;
        view.input_physical_address = target.key.color_physical_address;
        view.output_physical_address = target.key.color_physical_address;
        view.input_width = view.output_width = target.key.framebuffer_width;
        view.input_height = view.output_height = target.key.framebuffer_height;
        view.after_draw_submission_id = drawIdentity;
        NativePicaDisplayImage image;
        image.width = image.output_width = target.key.framebuffer_width;
        image.height = image.output_height = target.key.framebuffer_height;
        // A local description that borrows the target's colour image; no pixels are copied and it
        // is not filed among the display images. The target must therefore outlive the graph run.
        image.slot = target.color;
        image.initialized = true;
        image.composition_state = CompositionState(composition.domain);
        image.composition_sequence = composition.sequence_id;
        // An anchor marks the point where the scene is taken as complete, even if the schedule has
        // more to come for this target.
        image.scene_composed = anchor != nullptr ? true : composition.complete;
        image.scene_fully_resolved =
            NativePicaSceneFullyResolvedForTarget(target.key.render_target_namespace, target.key.color_physical_address);
        if (!ExecuteNativePicaDisplayGraph(view, image, &target, &out, error, anchor != nullptr)) {
            out = GpuTextureCopySourceImport{};
            return false;
        }
        // The graph can succeed without naming an image to sample. That is turned into a failure,
        // as the caller would have nothing to copy from.
        if (out.image != VK_NULL_HANDLE) return true;
        out = GpuTextureCopySourceImport{};
        throw std::runtime_error("native scene boundary declared no sampled source");
    } catch (const std::exception& failure) {
        out = GpuTextureCopySourceImport{};
        Fail(error, failure);
        return false;
    }
}

// Makes sure the swap-chain image holds a picture, then opens the overlay pass on it. True does
// not promise an open pass: with no transfer to show it returns true and opens nothing.
bool GfxRenderingAPIVulkan::PrepareOverlay(std::string* error) {
    try {
        if (!mFrame->mFrameActive) throw std::runtime_error("native PICA overlay requested outside an active frame");
        const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
        mGpuProfiler->Mark(mFrame->Slot(), "overlay_prepare", commandBuffer);
        // A repeated call while the pass is open changes nothing.
        if (mFrame->mLegacyOverlayPassOpen) return true;
        // Before the interface goes over the picture.
        CaptureLoadPicture();
        if (!mDisplayPath->mLastPresentedTransfer.has_value()) return true;
        // If this frame already has its picture, closing the open passes is enough. Otherwise the
        // load picture is tried, and if that is not shown the last transfer is presented again.
        if (mFrame->mScanoutProducedThisFrame) {
            EndNativePicaAndLegacyPasses();
        } else if (!ShowLoadPicture()) {
            // Taken by value, because submitting can reset mLastPresentedTransfer while the view
            // is still being read.
            Renderer3ds::PicaDisplayTransferView view = *mDisplayPath->mLastPresentedTransfer;
            // Forces the present route, so the stored display image is shown again and the render
            // target is not copied a second time.
            view.present = true;
            if (!SubmitPicaDisplayTransfer(view, error)) return false;
            // The capture at the top came before this picture was drawn, so it is asked for again.
            CaptureLoadPicture();
        }
        BeginLegacyOverlayRenderPass();
        mDiagnostics->RecordOverlay();
        return true;
    } catch (const std::exception& failure) {
        Fail(error, failure);
        return false;
    }
}

void GfxRenderingAPIVulkan::BeginLegacyOverlayRenderPass() {
    // Checked before a command is recorded or a pass is closed, so this failure leaves the frame's
    // passes as they were.
    if (mSwapchainState->mOverlayRenderPass == VK_NULL_HANDLE || mSwapchainState->mFramebuffers.empty()) {
        throw std::runtime_error("native PICA overlay render pass is unavailable");
    }
    // The overlay draws over what the image holds, so a waiting clear goes first.
    RecordPendingSwapchainClear();
    // Vulkan render passes cannot be nested, so an open one is ended before the overlay begins.
    EndNativePicaAndLegacyPasses();
    const VkCommandBuffer commandBuffer = mFrame->CommandBuffer();
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = mSwapchainState->mOverlayRenderPass;
    // Framebuffers are indexed by swap-chain image, so this must be the image acquired for the
    // current frame.
    begin.framebuffer = mSwapchainState->mFramebuffers[mFrame->mAcquiredImageIndex];
    begin.renderArea = {{0, 0}, mSwapchainState->Extent()};
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    mGpuProfiler->BeginScope(mFrame->Slot(), Tavro::GpuProfileScope::Overlay, commandBuffer);
    // The overlay counts as an open legacy pass too; the second flag is the one PrepareOverlay
    // checks to avoid opening it twice.
    mFrame->mLegacyRenderPassOpen = true;
    mFrame->mLegacyOverlayPassOpen = true;
    ApplyDynamicViewportAndScissor();
}

// Counts the presents that ended on a cleared image because their source had been marked as having
// no render target.
std::uint64_t GfxRenderingAPIVulkan::ClearedPresentationsWithoutTarget() const {
    return mDisplayPath->mClearedPresentationsWithoutTarget;
}

}  // namespace Fast
