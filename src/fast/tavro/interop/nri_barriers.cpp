/*
 * Translates resource accesses into NRI access, layout and stage triples and records them as
 * barriers in a frame slot's command buffer. CmdTextureBarriers does the recording, and the
 * single-texture and global forms are thin calls into it. It first turns the whole batch into a
 * local list, then issues one command, so a failed lookup leaves the command buffer untouched.
 */
#include <algorithm>
#include <limits>
#include <vector>

#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_state.h"

namespace Fast::Tavro {
namespace {

// Used where the access alone does not tell which shader stage touches the resource.
constexpr nri::StageBits kShaderStages =
    nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER | nri::Stage::COMPUTE_SHADER;

// The before stages: the table's, adjusted by the entry's source stage mask.
nri::StageBits SourceStages(ResourceAccess access, nri::StageBits tableStages, std::uint32_t mask) {
    // Values above Present count as invalid, so Present has to remain the highest enumerator.
    if (static_cast<std::uint8_t>(access) > static_cast<std::uint8_t>(ResourceAccess::Present)) return 0;
    if (mask == 0) return 0;
    // The table has no stages for these two accesses, so the mask stands alone. This test precedes
    // the one for kNriDerivedSourceStages, which means that value is also returned unchanged here.
    if (access == ResourceAccess::Undefined || access == ResourceAccess::Present) return mask;
    if (mask == kNriDerivedSourceStages) return tableStages;
    // An explicit mask widens the table's stages and cannot narrow them: ColorAttachment with a
    // compute mask waits on both colour output and compute.
    return tableStages | mask;
}

// Saturates because a bare cast would wrap. With an 8-bit Mip_t, 300 becomes 255 where the cast
// would give 44.
nri::Mip_t ClampMip(std::uint32_t value) {
    return static_cast<nri::Mip_t>(std::min<std::uint32_t>(value, std::numeric_limits<nri::Mip_t>::max()));
}

}  // namespace

// The switch has no default, so an enumerator without a case falls through to the empty state at
// the end.
nri::AccessLayoutStage NriBarrierState(ResourceAccess access) {
    namespace Access = nri::Access;
    using nri::Layout;
    namespace Stage = nri::Stage;
    switch (access) {
        case ResourceAccess::Undefined:
            return {Access::NONE, Layout::UNDEFINED, Stage::NONE};
        case ResourceAccess::ColorAttachment:
            return {Access::COLOR_ATTACHMENT_READ | Access::COLOR_ATTACHMENT_WRITE, Layout::COLOR_ATTACHMENT,
                    Stage::COLOR_ATTACHMENT};
        case ResourceAccess::DepthStencilAttachment:
            return {Access::DEPTH_STENCIL_ATTACHMENT_READ | Access::DEPTH_STENCIL_ATTACHMENT_WRITE,
                    Layout::DEPTH_STENCIL_ATTACHMENT, Stage::DEPTH_STENCIL_ATTACHMENT};
        case ResourceAccess::ShaderRead:
            return {Access::SHADER_RESOURCE, Layout::SHADER_RESOURCE, kShaderStages};
        case ResourceAccess::ComputeStorage:
            return {Access::SHADER_RESOURCE_STORAGE, Layout::SHADER_RESOURCE_STORAGE, Stage::COMPUTE_SHADER};
        case ResourceAccess::CopySource:
            return {Access::COPY_SOURCE, Layout::COPY_SOURCE, Stage::COPY};
        case ResourceAccess::CopyDestination:
            return {Access::COPY_DESTINATION, Layout::COPY_DESTINATION, Stage::COPY};
        // Shares its layout with the two storage accesses, so moving between them changes access
        // and stages but not the layout.
        case ResourceAccess::StorageClear:
            return {Access::CLEAR_STORAGE, Layout::SHADER_RESOURCE_STORAGE, Stage::CLEAR_STORAGE};
        case ResourceAccess::ShaderStorage:
            return {Access::SHADER_RESOURCE_STORAGE, Layout::SHADER_RESOURCE_STORAGE, kShaderStages};
        case ResourceAccess::Present:
            return {Access::NONE, Layout::PRESENT, Stage::NONE};
    }
    return {Access::NONE, Layout::UNDEFINED, 0};
}

bool NriInteropAccess::CmdTextureBarriers(NriInteropContext& context, std::uint32_t frameSlot,
                                          const NriTextureTransitionDesc* transitions, std::uint32_t count,
                                          const nri::GlobalBarrierDesc* global) {
    NriInteropContext::Impl& state = *context.impl_;
    if (!state.Ready()) return false;
    nri::CommandBuffer* commandBuffer = state.FrameCommandBuffer(frameSlot);
    // A null array is accepted when count is 0, which is how a global barrier arrives without
    // textures.
    if (commandBuffer == nullptr || (transitions == nullptr && count != 0)) return false;

    std::vector<nri::TextureBarrierDesc> barriers;
    for (std::uint32_t i = 0; i < count; ++i) {
        const NriTextureTransitionDesc& entry = transitions[i];
        // Skipped before the image is looked up, so an unneeded transition does not fail the batch
        // even if its image has no record.
        if (!entry.transition.Needed()) continue;
        const NriTextureRecord* record = state.Record(entry.image);
        if (record == nullptr) return false;
        nri::TextureBarrierDesc barrier;
        barrier.texture = record->texture;
        barrier.before = NriBarrierState(entry.transition.before.access);
        // The source mask affects the before side alone; the after side keeps the table's stages.
        barrier.before.stages =
            SourceStages(entry.transition.before.access, barrier.before.stages, entry.sourceStageMask);
        barrier.after = NriBarrierState(entry.transition.after.access);
        barrier.mipOffset = ClampMip(entry.mipOffset);
        barrier.mipNum = ClampMip(entry.mipCount);
        // Covers the whole layer range, since entries can select mips but not layers.
        barrier.layerOffset = 0;
        barrier.layerNum = nri::REMAINING_LAYERS;
        barriers.push_back(barrier);
    }
    // A batch whose transitions were all dropped records nothing and still returns true.
    if (!barriers.empty() || global != nullptr) {
        nri::BarrierGroupDesc group;
        group.globals = global;
        group.globalNum = global != nullptr ? 1 : 0;
        group.textures = barriers.data();
        group.textureNum = static_cast<std::uint32_t>(barriers.size());
        state.core.CmdBarrier(*commandBuffer, group);
    }
    return true;
}

bool NriInteropAccess::CmdTextureBarrier(NriInteropContext& context, std::uint32_t frameSlot, VkImage_T* image,
                                         const ResourceTransition& transition, std::uint32_t mipOffset,
                                         std::uint32_t mipCount) {
    // Asks for the table's source stages, as this form takes no mask from its caller.
    const NriTextureTransitionDesc entry{image, transition, mipOffset, mipCount, kNriDerivedSourceStages};
    return CmdTextureBarriers(context, frameSlot, &entry, 1);
}

bool NriInteropAccess::CmdGlobalBarrier(NriInteropContext& context, std::uint32_t frameSlot,
                                        nri::AccessStage before, nri::AccessStage after) {
    const nri::GlobalBarrierDesc global{before, after};
    return CmdTextureBarriers(context, frameSlot, nullptr, 0, &global);
}

}  // namespace Fast::Tavro
