// Recording the prepared blade draws into the target's open render pass.

#include "fast/tavro/grass/grass_render_telemetry.h"
#include "fast/tavro/grass/grass_stage_profile.h"
#include "fast/tavro/grass/interactive_grass_pass_impl.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"

namespace Fast::Tavro {

// Records the blade batches left by the frame preparation into a command buffer whose render pass
// is already open, choosing explicit or raster depth for each batch. DrawPrepared checks the plan
// and the prepared flag, binds the shared state once, then asks GrassBatchPipeline about each
// batch's push constants and issues one indexed draw, direct or indirect. The prepared flag, the
// frame's buffers and its descriptor set come from FinishPrepare, which must have run first. A
// successful recording clears the flag, so one preparation serves one draw.
std::uint32_t GrassBatchPipeline(const GrassStatePushConstants& push, std::uint32_t variant, bool rasterDepthExists) {
    const std::array<float, 4>& depth = push.depthState;
    // Comparisons with NaN are false, so a NaN keeps the explicit depth.
    const float identityScale = push.flags[0] != 0 ? -1.0f : 1.0f;
    // Raster depth fits only where the depth state changes nothing. With flags[0] = 1, {-1, 0, 0,
    // 1} passes; with flags[0] = 0 the same values fail, because the identity scale is then 1.
    const bool identity = depth[3] <= 0.5f || (depth[2] <= 0.5f && depth[1] == 0.0f && depth[0] == identityScale);
    return rasterDepthExists && identity ? kGrassRasterDepthPipelines + variant : variant;
}

VkViewport GrassBladeViewport(std::uint32_t width, std::uint32_t height) {
    // The origin sits on the bottom edge and the height is negative, which flips Y. For a height
    // of 240, clip y -1 lands on row 240 and +1 on row 0.
    return {0.0f, static_cast<float>(height), static_cast<float>(width), -static_cast<float>(height), 0.0f, 1.0f};
}

bool InteractiveGrassPass::Impl::DrawPrepared(VkCommandBuffer commandBuffer, std::uint32_t width,
                                              std::uint32_t height, const EffectGeometryProviderPlan& plan,
                                              Renderer3ds::PicaAttachmentRequirements attachments) {
    std::uint32_t variant = 0;
    // No attachments gives 0, attachments without the diffuse albedo bit give 1, and with it 2.
    // The same number is also the offset into the raster depth pipelines.
    if (attachments != 0) variant = (attachments & Renderer3ds::kPicaDiffuseAlbedoRequirement) != 0 ? 2 : 1;
    const VkPipeline primary = pipelines[variant];
    const VkPipeline rasterDepth = pipelines[kGrassRasterDepthPipelines + variant];

    const bool planUsable = plan.Valid() && plan.Stage() == Renderer::ExtensionStage::LateGeometry &&
                            plan.ProducesExtensionGeometry() && plan.ExportsExtensionGeometry();
    if (prepared && primary == VK_NULL_HANDLE) {
        // A prepared frame that cannot be drawn must not stay reported as drawing.
        prepared = false;
        // Starting from the last published snapshot keeps the preparation's other figures; only
        // the two fields below change.
        GrassRenderTelemetrySnapshot snapshot = GrassRenderTelemetry::Instance().Snapshot();
        snapshot.drew = 0;
        snapshot.status = GrassRenderStatus::PipelineUnavailable;
        GrassRenderTelemetry::Instance().Publish(snapshot);
        return false;
    }
    // These exits leave prepared as it was, so a call with an unusable plan does not use up the
    // frame.
    if (!planUsable || !prepared || commandBuffer == VK_NULL_HANDLE || frameInstanceBuffer == VK_NULL_HANDLE ||
        primary == VK_NULL_HANDLE) {
        return false;
    }

    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, primary);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelineLayout, 0, 1, &frameDescriptorSet,
                            0, nullptr);
    const VkDeviceSize zero = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &frameInstanceBuffer, &zero);
    vkCmdBindIndexBuffer(commandBuffer, indexBuffer.buffer, 0, VK_INDEX_TYPE_UINT32);
    // The target stores guest rows from its bottom. The title's own projection and the renderer's
    // camera (transposed by the blade program) both give the target's clip space, so every batch takes
    // the bottom-left origin the guest draws were drawn with, or it lands mirrored.
    const VkViewport viewport = GrassBladeViewport(width, height);
    const VkRect2D scissor{{0, 0}, {width, height}};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);

    const bool profiling = GrassStageProfileEnabled();
    // Neighbouring batches with the same choice skip the rebind.
    VkPipeline bound = primary;
    for (const GrassDrawBatch& batch : drawBatches) {
        const std::uint32_t index = GrassBatchPipeline(batch.pushConstants, variant, rasterDepth != VK_NULL_HANDLE);
        const bool raster = index >= kGrassRasterDepthPipelines;
        if (profiling) {
            GrassStageFrame& frame = CurrentGrassStageFrame();
            (raster ? frame.raster_depth_batches : frame.explicit_depth_batches) += 1;
            (raster ? frame.raster_depth_instances : frame.explicit_depth_instances) += batch.count;
        }
        const VkPipeline pipeline = raster ? rasterDepth : primary;
        if (pipeline != bound) {
            vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            bound = pipeline;
        }
        vkCmdPushConstants(commandBuffer, pipelineLayout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(GrassStatePushConstants), &batch.pushConstants);

        const std::uint32_t planes = batch.type == 2 ? 2 : 1;
        GrassIndexRange range;
        if (batch.grouped != 0) {
            const GrassReplicatedRange& replicated = topology.replicated[batch.segments == 2 ? 1 : 0];
            range = planes == 2 ? replicated.twoPlanes : replicated.onePlane;
            // Dividing first gives the index count of one copy, and multiplying by the group class
            // takes that many copies from the start of the range: class 4 draws four.
            range.count = range.count / kGrassReplicatedCopies * batch.groupClass;
        } else if (batch.segments == 0) {
            range = topology.tuft;
        } else {
            // Zero segments took the tuft branch, so segments - 1 cannot wrap, and the clamp keeps
            // it inside the table.
            const std::uint32_t segments = batch.segments > kGrassMaxSegments ? kGrassMaxSegments : batch.segments;
            range = topology.plain[segments - 1][planes - 1];
        }
        if (batch.indirect != 0) {
            // The GPU supplies the index and instance counts here, so the range chosen above goes
            // unused. The stride of 20 is the size of VkDrawIndexedIndirectCommand, five 32-bit
            // values.
            vkCmdDrawIndexedIndirect(commandBuffer, frameIndirectBuffer, batch.indirectOffset, 1, 20);
        } else {
            vkCmdDrawIndexed(commandBuffer, range.count, batch.count, range.first, 0, batch.first);
        }
    }
    prepared = false;
    return true;
}

}  // namespace Fast::Tavro
