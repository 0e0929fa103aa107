/*
 * Records the compute work of a frame into the caller's command buffer: Execute plans the frame,
 * uploads its parameters, runs the kernels with a barrier between neighbours and writes the output
 * images. RepublishOutputs repeats just the last of these steps from buffers that Execute filled,
 * and ClearOutputs writes neutral images and drops the history. All three end in RecordOutput,
 * which moves the images into the layout the kernel writes and then into the one asked for. Image
 * states, history and counters advance when commands are recorded, not when they run, so command
 * buffers have to be submitted in recording order.
 */
#include <cstring>
#include <exception>
#include <utility>

#include "fast/nri/corvane_nri/vulkan_image_barriers.h"
#include "fast/tavro/gi/diffuse_gi_pass.h"
#include "fast/tavro/gi/diffuse_gi_pass_impl.h"
#include "fast/tavro/gi/diffuse_gi_pass_routing.h"

namespace Fast::Renderer::DiffuseGi {

namespace {

constexpr VkPipelineStageFlags kTransferCompute = VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
constexpr VkPipelineStageFlags kTopOfPipe = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
constexpr VkPipelineStageFlags kBottomOfPipe = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;

// Groups of 8 without overflow for any 32-bit size.
std::uint32_t RecordingGroups(std::uint32_t size) { return size / 8 + (size % 8 != 0 ? 1u : 0u); }

// The state in which the output kernel itself leaves an image. RecordOutput skips the release
// barrier only when layout, stage and access all match it.
bool IsFinalState(std::uint32_t layout, std::uint32_t stage, std::uint32_t access) {
    return layout == VK_IMAGE_LAYOUT_GENERAL && stage == VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT &&
           access == VK_ACCESS_SHADER_WRITE_BIT;
}

// A whole single-level colour image moving between uses.
void ImageBarrier(VkCommandBuffer cb, VkImage image, const corvane_nri::VulkanImageUse& from,
                  const corvane_nri::VulkanImageUse& to) {
    corvane_nri::CmdVulkanImageBarrier(cb, image, corvane_nri::VulkanColorRange(), from, to);
}

}  // namespace

// A global barrier names no buffer, so callers need not track which buffers two neighbouring
// kernels share.
void DiffuseGiPass::Impl::MemoryBarrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                        VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                                        PassBarrierRecord& record) const {
    VkMemoryBarrier b{};
    b.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    b.srcAccessMask = srcAccess;
    b.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(cb, src, dst, 0, 1, &b, 0, nullptr, 0, nullptr);
    ++record.passBarriers;
}

// Waits for earlier transfer and compute work, because a previous frame's kernels may still read
// the parameter buffer that is about to be overwritten. It also makes input buffers written by
// copies or shaders visible to this frame's kernels.
void DiffuseGiPass::Impl::UploadIn(VkCommandBuffer cb, PassBarrierRecord& record) const {
    MemoryBarrier(cb, kTransferCompute, kTransferCompute, VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT |
                      VK_ACCESS_UNIFORM_READ_BIT,
                  record);
}

// Without this the first kernel could read its uniform block before the update has landed.
void DiffuseGiPass::Impl::UploadOut(VkCommandBuffer cb, PassBarrierRecord& record) const {
    MemoryBarrier(cb, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                  VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_UNIFORM_READ_BIT, record);
}

// The destination includes shader writes as well as reads, since a later kernel may overwrite what
// an earlier one wrote, as the normal pass does in place.
void DiffuseGiPass::Impl::KernelBarrier(VkCommandBuffer cb, PassBarrierRecord& record) const {
    MemoryBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
                  VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, record);
}

// Takes the size in texels and rounds it up to groups of 8: 1920 x 1080 becomes 240 x 135 groups.
// A null offset binds a set without a dynamic offset, so it has to agree with the kernel's
// descriptor set layout. Barriers are left to the caller.
void DiffuseGiPass::Impl::Dispatch(VkCommandBuffer cb, PassKernel kernel, VkDescriptorSet set,
                                   const std::uint32_t* offset, std::uint32_t width, std::uint32_t height,
                                   PassBarrierRecord& record) {
    const auto k = static_cast<std::size_t>(kernel);
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, kernels->pipelines[k]);
    vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE,
                            kernels->pipelineLayouts[DiffuseGiKernels::KernelLayout(kernel)], 0, 1, &set,
                            offset != nullptr ? 1u : 0u, offset);
    vkCmdDispatch(cb, RecordingGroups(width), RecordingGroups(height), 1);
    ++record.dispatches;
    // Written after the dispatch, so the timestamp marks the end of this kernel. The kernel's
    // number is kept beside the query index because a frame's sequence varies with its hierarchy
    // and filter levels. One frame makes at most 21 dispatches, and the bound protects both the
    // pool and the array.
    if (timingActive && timestampIndex < kTimingQueries) {
        vkCmdWriteTimestamp(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, queryPools[timingSlot], timestampIndex);
        timestampKernels[timingSlot][timestampIndex] = static_cast<std::uint8_t>(kernel);
        ++timestampIndex;
    }
}

void DiffuseGiPass::Impl::RecordOutput(VkCommandBuffer cb, PassKernel kernel, VkDescriptorSet set,
                                       std::uint32_t offset, PassImageState& illumination,
                                       PassImageState& accessibility, const PassOutputAccess& access,
                                       PassBarrierRecord& record) {
    const PassOutputs& outputs = outputVariants[currentVariant].outputs;
    const bool withA = outputs.accessibilityImage != VK_NULL_HANDLE;
    // Without an accessibility image the placeholder is brought to the general layout, once for
    // its lifetime. It counts as a pass barrier, not as an image barrier, since the caller knows
    // nothing of this image.
    if (!withA && !placeholderReady) {
        ImageBarrier(cb, placeholderImage, {},
                     {VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT});
        placeholderReady = true;
        ++record.passBarriers;
    }
    struct Handled {
        VkImage image;
        PassImageState* state;
        std::uint32_t layout, stage, access;
    };
    Handled handled[2] = {
        {outputs.illuminationImage, &illumination, access.illuminationLayout, access.illuminationStage,
         access.illuminationAccess},
        {outputs.accessibilityImage, &accessibility, access.accessibilityLayout, access.accessibilityStage,
         access.accessibilityAccess},
    };
    // The accessibility entry comes second so that a count of 1 simply leaves it out, and its
    // state then stays untouched.
    const std::uint32_t count = withA ? 2 : 1;
    if (!access.callerTransitions) {
        // Counts an acquire and a release for each image, even if the release is elided later. Two
        // images with the default access give 4 transitions, 2 image barriers and 2 elided ones.
        record.imageTransitions += 2 * count;
        for (std::uint32_t i = 0; i < count; ++i) {
            const PassImageState& s = *handled[i].state;
            // Recorded even if the image is already in the general layout, because the barrier
            // also orders this write after the previous use. A stage of 0 is replaced since core
            // Vulkan barriers do not accept an empty stage mask.
            ImageBarrier(cb, handled[i].image,
                         {static_cast<VkImageLayout>(s.layout), s.access, s.stage != 0 ? s.stage : kTopOfPipe},
                         {VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT});
            ++record.imageBarriers;
        }
    }
    const auto [width, height] = PassOutputExtent(extent);
    Dispatch(cb, kernel, set, &offset, width, height, record);
    // The caller's image states are not updated in this case; tracking them stays with the caller.
    if (access.callerTransitions) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Handled& h = handled[i];
        // No barrier follows the write here, so whoever uses the image next has to synchronize
        // from a compute shader write, which is what the stored state says.
        if (IsFinalState(h.layout, h.stage, h.access)) {
            ++record.elidedBarriers;
        } else {
            ImageBarrier(cb, h.image,
                         {VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT},
                         {static_cast<VkImageLayout>(h.layout), h.access, h.stage != 0 ? h.stage : kBottomOfPipe});
            ++record.imageBarriers;
        }
        *h.state = {h.layout, h.stage, h.access};
    }
}

// The filter level count must be that of the frame whose results lie in the buffers, since it
// selects which colour buffer is read. With a work scale of 2 or more the upsample kernel writes
// the images, otherwise the output kernel does.
void DiffuseGiPass::Impl::RecordFinalOutput(VkCommandBuffer cb, std::uint32_t filterLevels,
                                            PassImageState& illumination, PassImageState& accessibility,
                                            const PassOutputAccess& access, PassBarrierRecord& record) {
    const OutputVariant& v = outputVariants[currentVariant];
    const std::uint32_t set = PassOutputColourSet(filterLevels);
    if (extent.workScale >= 2)
        RecordOutput(cb, PassKernel::Upsample, v.upsampleSets[set], parameterLayout.upsampleOffset, illumination,
                     accessibility, access, record);
    else
        RecordOutput(cb, PassKernel::Output, v.outputSets[set], parameterLayout.outputOffset, illumination,
                     accessibility, access, record);
}

// The first failing condition sets the message, so a pass that was never initialized reports that
// and not its missing kernels.
bool DiffuseGiPass::Impl::CheckRecordable(VkCommandBuffer cb) {
    if (!configured) return Fail(initialized ? "not configured" : "not initialized");
    if (!KernelsReady()) return Fail("kernels not ready");
    if (cb == VK_NULL_HANDLE) return Fail("no command buffer");
    return true;
}

// All checks and the planning come before the first command, so a frame that fails records nothing
// and keeps the history and the last frame as they were.
bool DiffuseGiPass::Execute(VkCommandBuffer cb, const PassFrame& frame, PassImageState& illumination,
                            PassImageState& accessibility, const PassOutputAccess& access, PassBarrierRecord& record) {
    Impl& p = *impl_;
    record = {};
    if (!p.CheckRecordable(cb)) return false;
    // Planned into the scratch frame because RepublishOutputs still needs lastFrame if this plan
    // fails.
    PassFramePlan& plan = p.scratchFrame;
    try {
        // The plan's byte vector is the only allocation; it must not throw across the interface either.
        if (const char* m = PlanPassFrame(p.extent, p.settings, p.inputLayout, p.parameterLayout, p.history, frame,
                                          plan, p.HasAccessibility());
            *m != '\0')
            return p.Fail(m);
    } catch (const std::exception& e) {
        return p.Fail(e.what());
    }

    p.BeginTiming(cb);
    p.UploadIn(cb, record);
    // The bytes are copied into the command buffer at record time, so the plan may change
    // afterwards. Vulkan allows this command only outside a render pass and for at most 65536
    // bytes.
    vkCmdUpdateBuffer(cb, p.buffers[static_cast<std::size_t>(PassResourceId::Parameters)].buffer, 0,
                      p.parameterLayout.totalBytes, plan.parameterBytes.data());
    p.UploadOut(cb, record);

    const PassParameterLayout& l = p.parameterLayout;
    const std::uint32_t vw = p.extent.viewportWidth, vh = p.extent.viewportHeight;
    p.Dispatch(cb, PassKernel::Normal, p.mainSet, &l.m4Offsets[0], vw, vh, record);
    // Each level is reduced from the one before, hence a barrier per level. The limit of 8 matches
    // the sizes of the extent and offset arrays.
    if (plan.hierarchyLevels > 0) {
        p.KernelBarrier(cb, record);
        p.Dispatch(cb, PassKernel::HierarchyLevel0, p.mainSet, &l.m4Offsets[0], plan.levelExtents[0].first,
                   plan.levelExtents[0].second, record);
        for (std::uint32_t level = 1; level < plan.hierarchyLevels && level < 8; ++level) {
            p.KernelBarrier(cb, record);
            p.Dispatch(cb, PassKernel::HierarchyReduce, p.mainSet, &l.m4Offsets[level], plan.levelExtents[level].first,
                       plan.levelExtents[level].second, record);
        }
    }
    p.KernelBarrier(cb, record);
    p.Dispatch(cb, PassKernel::Gather, p.mainSet, &l.m4Offsets[0], vw, vh, record);
    p.KernelBarrier(cb, record);
    p.Dispatch(cb, PassKernel::Pack, p.packSet, nullptr, vw, vh, record);
    p.KernelBarrier(cb, record);
    p.Dispatch(cb, PassKernel::Temporal, p.temporalSets[p.historyIndex], nullptr, vw, vh, record);
    for (std::uint32_t k = 0; k < plan.filterLevels && k < 8; ++k) {
        p.KernelBarrier(cb, record);
        // Level 0 uses set 0, then sets 1 and 2 alternate: four levels use 0, 1, 2, 1.
        const VkDescriptorSet set = k == 0 ? p.filterSets[0] : p.filterSets[k % 2 == 1 ? 1 : 2];
        p.Dispatch(cb, PassKernel::Filter, set, &l.filterOffsets[k], vw, vh, record);
    }
    p.KernelBarrier(cb, record);
    p.RecordFinalOutput(cb, plan.filterLevels, illumination, accessibility, access, record);
    p.FinishTiming();

    // Commit and flip belong together: the history buffer written by this frame becomes the one
    // the next frame reads, and the committed state describes it.
    p.history.Commit(plan.temporalState);
    p.historyIndex = 1 - p.historyIndex;
    p.hasFrame = true;
    ++p.stats.executes;
    p.stats.lastResetFlags = plan.resetFlags;
    // A frame counts as one reset however many reasons it has: flags of 5 add one to historyResets
    // and one each to reasons 0 and 2.
    if (plan.resetFlags != 0) {
        ++p.stats.historyResets;
        for (std::uint32_t bit = 0; bit < 8; ++bit)
            if ((plan.resetFlags & (1u << bit)) != 0) ++p.stats.resetReasons[bit];
    }
    std::swap(p.lastFrame, p.scratchFrame);
    return true;
}

// Runs only the final kernel, with the parameters and colour buffers left by the last Execute, so
// the current output variant can be filled without a new frame. History and frame index stay as
// they are.
bool DiffuseGiPass::RepublishOutputs(VkCommandBuffer cb, PassImageState& illumination, PassImageState& accessibility,
                                     const PassOutputAccess& access, PassBarrierRecord& record) {
    Impl& p = *impl_;
    record = {};
    if (!p.configured) return p.Fail(p.initialized ? "not configured" : "not initialized");
    if (!p.KernelsReady()) return p.Fail("kernels not ready");
    if (!p.hasFrame) return p.Fail("no frame to republish");
    if (cb == VK_NULL_HANDLE) return p.Fail("no command buffer");
    // The colour buffers may have been written just before in the same command buffer.
    p.KernelBarrier(cb, record);
    p.RecordFinalOutput(cb, p.lastFrame.filterLevels, illumination, accessibility, access, record);
    ++p.stats.republishes;
    return true;
}

// Always uses the output kernel, even with a work scale, and colour set 0, whose buffers exist in
// every configuration. Only the clear block of the parameter buffer is updated.
bool DiffuseGiPass::ClearOutputs(VkCommandBuffer cb, PassImageState& illumination, PassImageState& accessibility,
                                 const PassOutputAccess& access, PassBarrierRecord& record) {
    Impl& p = *impl_;
    record = {};
    if (!p.CheckRecordable(cb)) return false;
    const OutputShaderParams params = MakeOutputShaderParams(p.extent, 1, p.HasAccessibility());
    p.UploadIn(cb, record);
    vkCmdUpdateBuffer(cb, p.buffers[static_cast<std::size_t>(PassResourceId::Parameters)].buffer,
                      p.parameterLayout.clearOffset, sizeof(params), &params);
    p.UploadOut(cb, record);
    p.RecordOutput(cb, PassKernel::Output, p.outputVariants[p.currentVariant].outputSets[0],
                   p.parameterLayout.clearOffset, illumination, accessibility, access, record);
    // The next frame starts without history, and RepublishOutputs fails until an Execute succeeds,
    // so old results cannot return after a clear.
    p.history.Invalidate();
    p.hasFrame = false;
    ++p.stats.clears;
    return true;
}

}  // namespace Fast::Renderer::DiffuseGi
