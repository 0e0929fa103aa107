#pragma once

// The image regions a command buffer holds in the input-attachment layout, kept by its barriers on
// devices rendering through render passes, so that begin-rendering can give those attachments the
// input layout and the subpass self-dependency.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace corvane_nri {

struct InputAttachmentRange {
  VkImage image = VK_NULL_HANDLE;
  std::uint32_t aspectMask = 0;
  std::uint16_t baseMip = 0;
  std::uint16_t mipCount = 0;
  std::uint16_t baseLayer = 0;
  std::uint16_t layerCount = 0;
};

using InputAttachmentRanges = std::vector<InputAttachmentRange>;

// Whether every (aspect, mip, layer) of `range` lies in a tracked entry of `image`. A range without
// aspects, mips or layers is covered.
bool HasInputAttachmentRange(const InputAttachmentRanges& ranges, VkImage image, const VkImageSubresourceRange& range);
// Merges entries of one image that share a range, contain one another or touch along one axis.
void NormalizeInputAttachmentRanges(InputAttachmentRanges& ranges);
// What a texture barrier does to the tracked regions: `range` has its counts resolved (no "remaining").
// Entering the input layout adds the region; any other layout removes it, keeping what lies outside.
void TrackInputAttachmentBarrier(InputAttachmentRanges& ranges, VkImage image, const VkImageSubresourceRange& range,
                                 bool intoInputLayout);

}  // namespace corvane_nri
