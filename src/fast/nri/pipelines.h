#pragma once

// Samplers, pipelines the layer creates, and the draw, dispatch, root-constant, viewport and copy
// commands recorded with them.

#include "fast/nri/commands.h"
#include "fast/nri/descriptors.h"
#include "fast/nri/device.h"
#include "fast/nri/nri.h"
#include "fast/nri/resources.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace nri {

// A Vulkan pipeline cache lent to the layer by its creator, who keeps it.
struct PipelineCache {
  Device* device = nullptr;
  VkPipelineCache handle = VK_NULL_HANDLE;
};

Result CreateSampler(Device* device, const SamplerDesc& samplerDesc, Descriptor*& sampler);
Result CreateGraphicsPipeline(Device* device, const GraphicsPipelineDesc& desc, const PipelineCache* pipelineCache,
                              Pipeline*& pipeline);
Result CreateComputePipeline(Device* device, const ComputePipelineDesc& desc, const PipelineCache* pipelineCache,
                             Pipeline*& pipeline);
void CmdSetRootConstants(CommandBuffer& commandBuffer, BindPoint bindPoint, std::uint32_t rootConstantIndex,
                         const void* data, std::uint32_t size);
void CmdSetViewports(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t viewportNum);
void CmdSetScissors(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t rectNum);
void CmdDraw(CommandBuffer& commandBuffer, const DrawDesc& drawDesc);
void CmdDispatch(CommandBuffer& commandBuffer, const DispatchDesc& dispatchDesc);
void CmdCopyTexture(CommandBuffer& commandBuffer, const Texture& dstTexture, const Texture& srcTexture);

}  // namespace nri
