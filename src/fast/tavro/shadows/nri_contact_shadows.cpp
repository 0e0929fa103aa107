/*
 * Records one frame's contact shadows: the casters are drawn into a camera-space depth image, and
 * a compute pass then marches that image toward the light and writes a visibility mask. Both
 * images live in the target's history and are reused until the size changes. Pipelines and caster
 * bindings are prepared before the first command is recorded, so those failures leave the command
 * buffer untouched. Each image use goes through the shared state tracker, which ties the depth
 * pass, the compute pass and the mask's later reader together.
 */
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/pica/contact_shadow_dispatch.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"

namespace Fast::Tavro {

namespace {

using Impl = NriDirectionalShadowPass::Impl;
using Renderer3ds::PicaResolvedDrawRecord;

// Bounds the fixed arrays below; casters past the first 512 in the list cast no contact shadow.
constexpr std::size_t kMaximumContactCasters = 512;
constexpr std::uint32_t kCameraDepthUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
constexpr std::uint32_t kMaskUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

}  // namespace

// Returns true only once the mask has been dispatched and moved to its final state. A false result
// may come after some commands were already recorded, so the caller can't take it to mean an
// untouched command buffer, only that the mask is not ready to use.
bool Impl::RenderContactShadows(const NriDirectionalShadowExecuteDesc& desc, nri::CommandBuffer& commandBuffer,
                                FrameDescriptors& frame, const PicaSceneFrame& scene,
                                std::span<const PicaResolvedDrawRecord* const> casters,
                                const DirectionalShadowFramePlan& plan, TargetHistory& history,
                                const std::array<float, 16>& worldToContactClip,
                                const std::array<float, 3>& towardLight, const EffectPassOutputBarrier& output) {
    // The set index is checked here because the dispatch further down indexes contactSets with it
    // directly.
    if (contactLayout == nullptr || contactSampler == nullptr || frame.contactPool == nullptr ||
        frame.nextContactSet >= frame.contactSets.size() || core == nullptr || interop == nullptr) {
        return false;
    }

    // The images, replaced when the size changes.
    const std::array<std::uint32_t, 2> size =
        ContactShadowExtent(desc.sceneDepthWidth, desc.sceneDepthHeight, plan.halfResolution);
    if (size[0] == 0 || size[1] == 0) return false;
    if (history.contactWidth != size[0] || history.contactHeight != size[1] || history.contactDepth.image == nullptr ||
        history.contactMask.image == nullptr) {
        // Both images are replaced as a pair, since the rays assume that depth and mask have the
        // same size.
        RetireTexture(history.contactDepth, desc.frameId);
        RetireTexture(history.contactMask, desc.frameId);
        // The stored size stays zero until both images exist. As the requested size is never zero
        // here, a failed creation makes the next call try again.
        history.contactWidth = history.contactHeight = 0;
        NriOwnedTexture2DDesc mask;
        mask.width = size[0];
        mask.height = size[1];
        mask.format = VK_FORMAT_R8_UNORM;
        mask.usage = kMaskUsage;
        if (!CreateDepthImage(size[0], size[1], kCameraDepthUsage, history.contactDepth) ||
            !interop->CreateOwnedTexture2D(mask, history.contactMask) || history.contactMask.image == nullptr) {
            RetireTexture(history.contactDepth, desc.frameId);
            RetireTexture(history.contactMask, desc.frameId);
            return false;
        }
        history.contactWidth = size[0];
        history.contactHeight = size[1];
    }

    // Lengths above 2 share the longest program, so a length of 5 selects index 2.
    nri::Pipeline* compute = ContactPipeline(std::min<std::uint32_t>(plan.contactShadows.length, 2));
    const ContactShadowDispatch dispatch =
        ResolveContactShadowDispatch(worldToContactClip, towardLight, size[0], size[1], plan.contactShadows,
                                     desc.temporalSampleIndex);
    if (compute == nullptr || dispatch.groupCount[1] == 0 || dispatch.groupCount[2] == 0) return false;

    // The casters in their contact form: reversed depth, no bias.
    std::array<const PicaResolvedDrawRecord*, kMaximumContactCasters> records{};
    std::array<PreparedCaster, kMaximumContactCasters> prepared{};
    std::size_t count = 0;
    // Everything that can fail for a caster is settled in this loop, ahead of the render pass. A
    // caster without a pipeline is skipped and its slot reused, but a failed binding abandons the
    // whole effect. Because count advances only on success, records[i] and prepared[i] always
    // describe the same draw.
    for (const PicaResolvedDrawRecord* record : casters.first(std::min(casters.size(), kMaximumContactCasters))) {
        nri::Pipeline* pipeline = GetOrCreatePipeline(*record, plan, true);
        if (pipeline == nullptr) continue;
        prepared[count].pipeline = pipeline;
        if (!BindCaster(frame, scene, *record, worldToContactClip, prepared[count])) return false;
        records[count++] = record;
    }

    // Moves an image to a new access and keeps the tracker in step. The commit comes last so that
    // a barrier that could not be recorded leaves the tracked state as it was; committing first
    // would make a later plan start from a state the image never reached. The graph flag only
    // picks which list the transition is counted in: the depth image is private to this pass, the
    // mask is not.
    const auto transition = [&](VkImage_T* image, ResourceAccess access, bool graph) {
        const ResourceTransition planned =
            states.PlanTransition(reinterpret_cast<std::uint64_t>(image), ResourceState{access});
        if (!planned.Needed()) return true;
        if (!NriInteropAccess::CmdTextureBarrier(*interop, desc.frameSlot, image, planned, 0, 1)) return false;
        if (graph) {
            lastBarrierExecution.RecordGraphTransition(planned);
        } else {
            lastBarrierExecution.RecordPrivateTransition(planned);
        }
        states.Commit(planned);
        return true;
    };

    // The camera depth of the casters.
    if (desc.profileMark) desc.profileMark("contact_depth");
    if (!transition(history.contactDepth.image, ResourceAccess::DepthStencilAttachment, false)) return false;
    nri::Descriptor* depthAttachment = NriInteropAccess::DepthAttachmentView(*interop, history.contactDepth.image);
    if (depthAttachment == nullptr) return false;
    core->CmdSetDescriptorPool(commandBuffer, *frame.pool);
    nri::RenderingDesc rendering;
    rendering.depth.descriptor = depthAttachment;
    // No path returns between here and CmdEndRendering, so the render pass is always closed. Keep
    // new failure checks ahead of this call.
    core->CmdBeginRendering(commandBuffer, rendering);
    core->CmdSetPipelineLayout(commandBuffer, nri::BindPoint::GRAPHICS, *casterLayout);
    const nri::Rect rect{0, 0, static_cast<nri::Dim_t>(size[0]), static_cast<nri::Dim_t>(size[1])};
    nri::ClearDesc far;
    far.value.depthStencil.depth = 0.0f;  // reversed: far
    far.planes = nri::Plane::DEPTH;
    // The attachment is cleared inside the pass over the full rectangle, so pixels without a
    // caster hold 0, which the compute shader treats as empty and writes as lit.
    core->CmdClearAttachments(commandBuffer, &far, 1, &rect, 1);
    nri::Viewport viewport;
    viewport.width = static_cast<float>(size[0]);
    viewport.height = static_cast<float>(size[1]);
    core->CmdSetViewports(commandBuffer, &viewport, 1);
    core->CmdSetScissors(commandBuffer, &rect, 1);
    const std::array<float, 4> page{1.0f, 1.0f, 0.0f, 0.0f};
    core->CmdSetRootConstants(commandBuffer, 0, page.data(), sizeof(page));
    const nri::Pipeline* bound = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        const PicaResolvedDrawRecord& record = *records[i];
        const PreparedCaster& caster = prepared[i];
        // Neighbouring draws often share a pipeline, so it is set only when it changes; descriptor
        // sets and vertex streams are set for each draw.
        if (caster.pipeline != bound) {
            core->CmdSetPipeline(commandBuffer, *caster.pipeline);
            bound = caster.pipeline;
        }
        core->CmdSetDescriptorSet(commandBuffer, 0, *caster.set, nri::BindPoint::GRAPHICS);
        for (const Renderer3ds::PicaSceneVertexBufferBinding& binding : scene.VertexBindings(record)) {
            const nri::VertexBufferDesc stream{caster.vertexBuffer, binding.offset, binding.stride, binding.size};
            core->CmdSetVertexBuffers(commandBuffer, binding.binding, &stream, 1);
        }
        if (record.indexed != 0) {
            // Indices and vertex streams come from the same buffer at different offsets.
            core->CmdSetIndexBuffer(commandBuffer, *caster.vertexBuffer, record.index_offset, nri::IndexType::UINT16);
            nri::DrawIndexedDesc draw;
            draw.indexNum = record.draw_count;
            draw.baseVertex = static_cast<std::int32_t>(record.base_vertex);
            core->CmdDrawIndexed(commandBuffer, draw);
        } else {
            nri::DrawDesc draw;
            draw.vertexNum = record.draw_count;
            core->CmdDraw(commandBuffer, draw);
        }
    }
    core->CmdEndRendering(commandBuffer);

    // The rays.
    if (desc.profileMark) desc.profileMark("contact_compute");
    // These barriers must follow the end of rendering: the first makes the finished depth visible
    // to the shader, the second readies the mask for storage writes.
    if (!transition(history.contactDepth.image, ResourceAccess::ShaderRead, false) ||
        !transition(history.contactMask.image, output.write_state, true)) {
        return false;
    }
    nri::Descriptor* depthView = NriInteropAccess::TextureView(*interop, history.contactDepth.image, false);
    nri::Descriptor* maskView = NriInteropAccess::TextureView(*interop, history.contactMask.image, true);
    if (depthView == nullptr || maskView == nullptr) return false;
    // A set is taken only after the last check ahead of the dispatch, so failed calls use none up.
    // Each dispatch gets its own set, because updating one that recorded commands still refer to
    // would change what they read.
    nri::DescriptorSet& set = *frame.contactSets[frame.nextContactSet++];
    // The order follows the shader's bindings: 0 is the depth texture, 1 the storage image, 2 the
    // sampler.
    const std::array<nri::Descriptor*, 3> descriptors{depthView, maskView, contactSampler};
    const std::array<nri::DescriptorRangeUpdateDesc, 3> updates{{
        {&descriptors[0], 1, 0},
        {&descriptors[1], 1, 0},
        {&descriptors[2], 1, 0},
    }};
    core->UpdateDescriptorRanges(set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    // This replaces the casters' descriptor pool and is not undone, so graphics work recorded
    // afterwards has to set its own pool again.
    core->CmdSetDescriptorPool(commandBuffer, *frame.contactPool);
    core->CmdSetPipelineLayout(commandBuffer, nri::BindPoint::COMPUTE, *contactLayout);
    core->CmdSetPipeline(commandBuffer, *compute);
    core->CmdSetDescriptorSet(commandBuffer, 0, set, nri::BindPoint::COMPUTE);
    // The bytes are copied from the start of dispatch, so the fields that match the shader's
    // Params block must lead that struct in the same order.
    core->CmdSetComputeRootConstants(commandBuffer, 0, &dispatch, kContactShadowPushConstantBytes);
    nri::DispatchDesc groups;
    groups.x = dispatch.groupCount[0];
    groups.y = dispatch.groupCount[1];
    groups.z = dispatch.groupCount[2];
    core->CmdDispatch(commandBuffer, groups);
    return transition(history.contactMask.image, output.final_state, true);
}

}  // namespace Fast::Tavro
