#pragma once

// Buffer-to-texture uploads, whole-texture copies and attachment clears, and the device limits uploads follow.

#include "fast/nri/nri.h"

#include <vulkan/vulkan.h>

namespace nri {

// Alignments of at least 1; the slice alignment also keeps every region on a texel boundary.
DeviceDesc DeviceDescFromLimits(const VkPhysicalDeviceLimits& limits);

const DeviceDesc& GetDeviceDesc(const Device& device);
void CmdUploadBufferToTexture(CommandBuffer& commandBuffer, Texture& dstTexture, const TextureRegionDesc& dstRegion,
                              const Buffer& srcBuffer, const TextureDataLayoutDesc& srcDataLayout);
// The textures must be in TRANSFER_SRC_OPTIMAL and TRANSFER_DST_OPTIMAL.
void CmdCopyTexture(CommandBuffer& commandBuffer, const Texture& dstTexture, const Texture& srcTexture);
void CmdCopyTextureRegion(CommandBuffer& commandBuffer, const Texture& dstTexture, const TextureRegionDesc& dstRegion,
                          const Texture& srcTexture, const TextureRegionDesc& srcRegion);
void CmdClearAttachments(CommandBuffer& commandBuffer, const ClearDesc* clearDescs, std::uint32_t clearDescNum,
                         const Rect* rects, std::uint32_t rectNum);

}  // namespace nri
