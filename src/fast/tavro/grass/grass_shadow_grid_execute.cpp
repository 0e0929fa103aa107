/*
 * Records one shadow grid evaluation into a command buffer. Inputs are checked and refined near
 * the focus boxes first, then uploaded into the buffers of the invocation acquired for the frame
 * slot, bound through two descriptor sets and dispatched as coarse and then refined points. One
 * set reads the composed shadow atlas, the other the separate keyframe views. Coarse and refined
 * results share one visibility buffer, coarse first, and the returned record tells the blade
 * shaders where everything lies. Buffer contents and descriptors must be in place before the first
 * command is recorded.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "fast/tavro/grass/grass_shadow_grid_pass_impl.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"

namespace Fast::Tavro {
namespace {

constexpr std::uint64_t kPointBytes = sizeof(GrassShadowGridPoint);
constexpr std::uint64_t kReferenceBytes = sizeof(GrassShadowGridReference);
constexpr std::uint64_t kRangeBytes = 8;
constexpr std::uint64_t kPatchBytes = sizeof(GrassShadowRefinementPatch);
constexpr std::uint64_t kVisibilityBytes = 8;
constexpr std::uint64_t kReceiverBytes = kPicaDirectionalShadowReceiverBytes;

// The environment variable is read once, on the first call; changing it later has no effect in the
// running process.
bool CoarseComposed() {
    static const bool on = GrassShadowCoarseComposedValue(std::getenv("CORVANE_GRASS_COARSE_COMPOSED"));
    return on;
}

// Tells whether everything the pass reads is present, before anything is allocated or recorded.
// History from an earlier frame is accepted, history from a later one is not. Version 0 is refused
// because an invocation uses it to mean that it holds no points.
bool ReceiverInputsDeclared(VkCommandBuffer commandBuffer, VkPipeline pipeline, std::uint64_t frameSerial,
                            std::uint64_t pointsVersion, std::size_t points, std::size_t references,
                            std::size_t surfaces, const EffectGeometryProviderPlan& plan,
                            const NriDirectionalShadowHistorySnapshot& history) {
    const PicaDirectionalShadowHistoryState& state = history.state;
    // While an older keyframe is still blended in, its view is required as well; otherwise it may
    // be null and the current view takes its place below.
    const bool dissolving = state.keyframeWeight < 1.0f && state.older && state.older->layout.levelCount > 0;
    return plan.Valid() && plan.Requires(EffectResource::PublishedDirectionalShadowMap) &&
           plan.Requires(EffectResource::PublishedDirectionalShadowHistory) && history.atlasImage != nullptr &&
           history.atlasView != nullptr && history.sampler != nullptr && state.frameId != 0 &&
           state.layout.levelCount != 0 && history.currentKeyframeView != nullptr &&
           (!dissolving || history.previousKeyframeView != nullptr) && state.frameId <= frameSerial &&
           state.strength > 0.0f && commandBuffer != VK_NULL_HANDLE && pipeline != VK_NULL_HANDLE && points != 0 &&
           references != 0 && surfaces != 0 && pointsVersion != 0;
}

// The block's used size: both layouts when the older one is present (bit 1 of the extent word w).
std::size_t ReceiverCopyBytes(const PicaDirectionalShadowReceiverUniforms& block) {
    return (block.block[kPicaDirectionalShadowReceiverFlagsByte] & 2u) != 0 ? kPicaDirectionalShadowReceiverBytes
                                                                            : kPicaDirectionalShadowReceiverShortBytes;
}

// Makes compute writes visible to shader reads over the given range, with no change of queue
// ownership.
VkBufferMemoryBarrier VisibilityBarrier(VkBuffer buffer, std::uint64_t size) {
    VkBufferMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer;
    barrier.offset = 0;
    barrier.size = size;
    return barrier;
}

}  // namespace

// Throws on missing inputs, on device limits and on whatever its helpers raise. This function's
// own first command comes at step 12, so its earlier checks leave the command buffer as they found
// it.
GrassShadowGridResult GrassShadowGridPass::Impl::Execute(
    VkCommandBuffer cb, std::uint32_t frameSlot, std::uint64_t frameSerial, std::uint64_t pointsVersion,
    std::span<const GrassShadowGridPoint> points, std::span<const GrassShadowGridReference> references,
    std::span<const GrassShadowSurface> surfaces, const std::array<Renderer3ds::ShadowBounds, 2>& focus,
    const EffectGeometryProviderPlan& plan, const NriDirectionalShadowHistorySnapshot& history) {
    // 1. What the receiver needs.
    if (!ReceiverInputsDeclared(cb, pipeline, frameSerial, pointsVersion, points.size(), references.size(),
                                surfaces.size(), plan, history)) {
        throw std::runtime_error("grass shadow grid invocation lacks declared receiver inputs");
    }
    // 2. Limits of the inputs.
    if (points.size() * kPointBytes > maxStorageBufferRange ||
        references.size() * kReferenceBytes > maxStorageBufferRange) {
        throw std::runtime_error("grass shadow grid exceeds device storage range");
    }
    // The coarse count is narrowed to 32 bits for patch addresses, push constants and the result,
    // so it has to fit.
    if (points.size() >= 4294963200ull) throw std::runtime_error("grass shadow grid exceeds uint32 addressing");

    // 3.-4. The refinement, near the focus only when the history is of this frame.
    const PicaDirectionalShadowHistoryState& state = history.state;
    // Empty boxes stand in when the history belongs to another frame, since the focus describes
    // the current one.
    static const std::array<Renderer3ds::ShadowBounds, 2> kNoFocus{};
    BuildGrassShadowRefinement(surfaces, state.frameId == frameSerial ? focus : kNoFocus, state.lightDirection,
                               refinement);
    const std::uint64_t coarse = points.size();
    const std::uint64_t refined = refinement.refinedPoints;
    const std::uint64_t patchCount = refinement.refinementPatches.size();
    const std::uint64_t rangeBytes = surfaces.size() * kRangeBytes;
    // Vulkan does not allow empty buffers or empty descriptor ranges, so room for one patch is
    // kept even when there are none.
    const std::uint64_t patchBytes = std::max<std::uint64_t>(patchCount, 1) * kPatchBytes;
    const std::uint64_t visibilityBytes = (coarse + refined) * kVisibilityBytes;

    // 5. Limits of the refined grid.
    if (rangeBytes > maxStorageBufferRange || patchBytes > maxStorageBufferRange ||
        visibilityBytes > maxStorageBufferRange) {
        throw std::runtime_error("grass refined shadow grid exceeds device storage range");
    }

    // 6.
    Invocation& invocation = Acquire(frameSlot, frameSerial);
    GrassShadowGridResult result;
    constexpr VkBufferUsageFlags kStorage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

    // 7. Points and references, only for a new version.
    if (invocation.pointsVersion != pointsVersion) {
        // Forgotten first, so that a failure below cannot leave a stale buffer marked current.
        invocation.pointsVersion = 0;
        // Coarse points and references are uploaded together under one version, because the
        // references index into exactly these points.
        Ensure(invocation.points, coarse * kPointBytes, kStorage, true);
        Ensure(invocation.references, references.size() * kReferenceBytes, kStorage, true);
        std::memcpy(invocation.points.mapped, points.data(), coarse * kPointBytes);
        std::memcpy(invocation.references.mapped, references.data(), references.size() * kReferenceBytes);
        result.pointUploadBytes = coarse * kPointBytes + references.size() * kReferenceBytes;
        invocation.pointsVersion = pointsVersion;
    }

    // 8. Surface ranges, only when they differ.
    Ensure(invocation.surfaceRanges, rangeBytes, kStorage, true);
    const void* ranges = refinement.surfaceRanges.data();
    // The count is compared first, so bytes are compared only when the last upload had the same
    // length. Unchanged surfaces cost no upload.
    if (invocation.rangeSurfaces != surfaces.size() ||
        std::memcmp(invocation.surfaceRanges.mapped, ranges, rangeBytes) != 0) {
        std::memcpy(invocation.surfaceRanges.mapped, ranges, rangeBytes);
        result.otherUploadBytes += rangeBytes;
        invocation.rangeSurfaces = surfaces.size();
    }

    // 9. Patches, their first points counted from the start of the visibility buffer.
    Ensure(invocation.patches, patchBytes, kStorage, true);
    auto* patchOut = static_cast<std::uint8_t*>(invocation.patches.mapped);
    // The spare slot is zeroed so the bound buffer has defined contents; the patch count handed to
    // the shader stays 0.
    if (patchCount == 0) {
        const GrassShadowRefinementPatch none{};
        std::memcpy(patchOut, &none, kPatchBytes);
    }
    for (std::uint64_t j = 0; j < patchCount; ++j) {
        GrassShadowRefinementPatch p = refinement.refinementPatches[j];
        // Refined results follow the coarse ones, so with 1000 coarse points a patch starting at
        // 64 becomes 1064. The change is made on a copy, leaving the refinement's own addresses
        // relative.
        p.address[0] += static_cast<std::uint32_t>(coarse);
        std::memcpy(patchOut + j * kPatchBytes, &p, kPatchBytes);
    }
    result.otherUploadBytes += patchCount * kPatchBytes;

    // 10. Visibility (read back by checks and captures, hence the transfer source) and both receiver
    // blocks: the composed atlas as published, and each keyframe in its own cached atlas.
    Ensure(invocation.visibility, visibilityBytes, kStorage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, false);
    Ensure(invocation.composedUniforms, kReceiverBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
    Ensure(invocation.separateUniforms, kReceiverBytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
    static const std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PackPicaDirectionalShadowReceiverUniforms(kIdentity, state, composedBlock);
    // The separate block describes the same shadow state, but as an atlas of a single tile at
    // index 0, because each keyframe is read through its own view.
    separateState = state;
    separateState.atlasTiles = 1;
    separateState.atlasTile = 0;
    if (state.older) {
        // The older layout is shared with the history, so its tile index is changed in a private
        // copy. That copy is allocated once and reused by later calls.
        if (!separateOlder) separateOlder = std::make_shared<PicaDirectionalShadowOlderLayout>();
        *separateOlder = *state.older;
        separateOlder->atlasTile = 0;
        separateState.older = separateOlder;
    }
    PackPicaDirectionalShadowReceiverUniforms(kIdentity, separateState, separateBlock);
    separateState.older.reset();  // the history's own record is not kept past the call
    // Each copy takes its length from its own block's flags, so the older layout is copied only
    // when it is present.
    std::memcpy(invocation.composedUniforms.mapped, composedBlock.block.data(), ReceiverCopyBytes(composedBlock));
    std::memcpy(invocation.separateUniforms.mapped, separateBlock.block.data(), ReceiverCopyBytes(separateBlock));
    result.otherUploadBytes += 2 * kReceiverBytes;

    // 11. The two sets.
    const VkDescriptorBufferInfo buffers[4] = {
        {invocation.points.buffer, 0, coarse * kPointBytes},
        {invocation.visibility.buffer, 0, visibilityBytes},
        {invocation.surfaceRanges.buffer, 0, rangeBytes},
        {invocation.patches.buffer, 0, patchBytes},
    };
    constexpr VkImageLayout kRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Binding 11 needs a valid view even when no older keyframe is being blended, so the current
    // one fills in.
    VkImageView older = history.previousKeyframeView != nullptr ? history.previousKeyframeView
                                                                : history.currentKeyframeView;
    // Two entries per set: the composed set gets the atlas twice, the separate set the current and
    // the older keyframe.
    const VkDescriptorImageInfo images[4] = {
        {history.sampler, history.atlasView, kRead},
        {history.sampler, history.atlasView, kRead},
        {history.sampler, history.currentKeyframeView, kRead},
        {history.sampler, older, kRead},
    };
    const VkDescriptorBufferInfo uniforms[2] = {
        {invocation.composedUniforms.buffer, 0, kReceiverBytes},
        {invocation.separateUniforms.buffer, 0, kReceiverBytes},
    };
    // Seven writes for each of the two sets: four storage buffers at bindings 0 to 3, two images
    // at 10 and 11, one uniform block at 12. The storage buffers are the same in both sets; images
    // and uniforms differ.
    VkWriteDescriptorSet writes[14];
    for (std::uint32_t set = 0; set < 2; ++set) {
        VkWriteDescriptorSet* w = writes + 7 * set;
        const VkDescriptorSet target = set == 0 ? invocation.composedSet : invocation.separateSet;
        for (std::uint32_t k = 0; k < 7; ++k) {
            w[k] = {};
            w[k].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w[k].dstSet = target;
            w[k].descriptorCount = 1;
        }
        for (std::uint32_t k = 0; k < 4; ++k) {
            w[k].dstBinding = k;
            w[k].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
            w[k].pBufferInfo = &buffers[k];
        }
        for (std::uint32_t k = 0; k < 2; ++k) {
            w[4 + k].dstBinding = 10 + k;
            w[4 + k].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
            w[4 + k].pImageInfo = &images[2 * set + k];
        }
        w[6].dstBinding = 12;
        w[6].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        w[6].pBufferInfo = &uniforms[set];
    }
    // Done before the sets are bound, because updating an ordinary set after binding it would
    // invalidate the command buffer. The info arrays need to live only until this call returns.
    vkUpdateDescriptorSets(device, 14, writes, 0, nullptr);

    // 12. Host writes before the shaders read.
    VkMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
    // The vertex stage is covered too, since the blade shaders read the references and patches
    // written by the host.
    host.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT;
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_HOST_BIT,
                         VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 1, &host, 0,
                         nullptr, 0, nullptr);

    // 13. Coarse, then refined points, in chunks the device can dispatch.
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    // The dispatches write disjoint ranges of the visibility buffer, so none waits for another.
    const auto run = [&](VkDescriptorSet set, std::uint64_t begin, std::uint64_t end) {
        // With no refined points the second run has an empty range and records nothing.
        if (begin == end) return;
        vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1, &set, 0, nullptr);
        for (std::uint64_t start = begin; start < end; start += dispatchLimit) {
            const std::uint64_t stop = std::min(end, start + dispatchLimit);
            // The exact bounds go along because the group count is rounded up: 130 points take 3
            // groups, which cover 192 invocations. The coarse count tells where refined results
            // begin.
            const std::uint32_t push[4] = {static_cast<std::uint32_t>(stop), static_cast<std::uint32_t>(start),
                                           static_cast<std::uint32_t>(coarse), static_cast<std::uint32_t>(patchCount)};
            vkCmdPushConstants(cb, pipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof push, push);
            vkCmdDispatch(cb, static_cast<std::uint32_t>((stop - start + 63) / 64), 1, 1);
        }
    };
    // Coarse points read the separate keyframes unless the environment switch selects the composed
    // atlas; refined points use the composed atlas in both cases.
    run(CoarseComposed() ? invocation.composedSet : invocation.separateSet, 0, coarse);
    run(invocation.composedSet, coarse, coarse + refined);

    // 14. Visibility before the blade vertex shader reads it.
    const VkBufferMemoryBarrier done =
        VisibilityBarrier(invocation.visibility.buffer, visibilityBytes);
    // Without this wait the blades could read visibility that the dispatches have not finished
    // writing.
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0, nullptr,
                         1, &done, 0, nullptr);

    // 15.
    result.visibilityBuffer = invocation.visibility.buffer;
    // The offsets keep their default of 0, as each buffer is used from its start. Sizes are those
    // used this time, and the buffers stay owned by the invocation.
    result.visibilitySize = visibilityBytes;
    result.referenceBuffer = invocation.references.buffer;
    result.referenceSize = references.size() * kReferenceBytes;
    result.patchBuffer = invocation.patches.buffer;
    result.patchSize = patchBytes;
    result.coarsePoints = static_cast<std::uint32_t>(coarse);
    result.refinedPoints = static_cast<std::uint32_t>(refined);
    result.patchCount = static_cast<std::uint32_t>(patchCount);
    result.cellSize = refinement.cellSize;
    return result;
}

}  // namespace Fast::Tavro
