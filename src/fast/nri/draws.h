#pragma once

// Buffer views, samplers and the commands that bind vertex and index buffers, dynamic state and root
// constants, draw and dispatch.

#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

#include <cstdint>

namespace nri {

Result CreateBufferView(const BufferViewDesc& desc, Descriptor*& bufferView);
Result CreateSampler(Device* device, const SamplerDesc& desc, Descriptor*& sampler);
void CmdSetRootConstants(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                         std::uint32_t size);
void CmdSetVertexBuffers(CommandBuffer& commandBuffer, std::uint32_t baseSlot, const VertexBufferDesc* descs,
                         std::uint32_t num);
// A bottom-left origin counts the viewport's rows from the bottom of the open rendering scope's area (its
// top row is area bottom - y - height) and negates the height; without a scope's area it is a plain flip
// around the viewport's own far edge.
VkViewport ToVkViewport(const Viewport& viewport, const VkRect2D* renderingArea);
void CmdSetViewports(CommandBuffer& commandBuffer, const Viewport* viewports, std::uint32_t num);
void CmdSetScissors(CommandBuffer& commandBuffer, const Rect* rects, std::uint32_t num);
void CmdSetBlendConstants(CommandBuffer& commandBuffer, const Color& color);
void CmdSetStencilReference(CommandBuffer& commandBuffer, std::uint8_t frontRef, std::uint8_t backRef);
void CmdSetIndexBuffer(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset, IndexType indexType);
void CmdDraw(CommandBuffer& commandBuffer, const DrawDesc& desc);
void CmdDrawIndexed(CommandBuffer& commandBuffer, const DrawIndexedDesc& desc);
void CmdSetComputeRootConstants(CommandBuffer& commandBuffer, std::uint32_t rootConstantIndex, const void* data,
                                std::uint32_t size);
void CmdDispatch(CommandBuffer& commandBuffer, const DispatchDesc& desc);
void CmdDispatchIndirect(CommandBuffer& commandBuffer, const Buffer& buffer, std::uint64_t offset);

}  // namespace nri
