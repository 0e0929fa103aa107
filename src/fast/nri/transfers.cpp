/*
 * Records uploads, copies and attachment clears into a command buffer, after checking each request
 * against the texture, buffer or rendering scope it touches. A refused request is reported through
 * the device and records nothing, because the Vulkan call comes after the checks. Uploads must be
 * recorded outside a rendering scope and attachment clears inside one. No layout transitions are
 * recorded here, so images must already be in the transfer layouts that the copy calls name.
 */
#include "fast/nri/transfers.h"

#include "fast/nri/commands.h"
#include "fast/nri/device.h"
#include "fast/nri/formats.h"
#include "fast/nri/resources.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace nri {
namespace {

// The largest texel of the layer's formats is 16 bytes; depth copies need multiples of 4.
constexpr std::uint32_t kLargestTexel = 16;

// UNKNOWN gives 0, which the upload treats as a refusal. Formats without a case count as 4 bytes,
// so a new format of another size needs its own case, or the pitch and buffer checks would work
// with the wrong size.
std::uint32_t TexelBytes(Format format) {
  switch (format) {
    case Format::R8_UNORM:
      return 1;
    case Format::RG8_UNORM:
    case Format::R16_SFLOAT:
    case Format::D16_UNORM:
      return 2;
    case Format::RG32_SFLOAT:
    case Format::RGBA16_SFLOAT:
    case Format::RGBA16_UNORM:
    case Format::RG32_UINT:
      return 8;
    case Format::RGB32_SFLOAT:
      return 12;
    case Format::RGBA32_SFLOAT:
    case Format::RGBA32_UINT:
      return 16;
    case Format::UNKNOWN:
      return 0;
    default:
      return 4;
  }
}

// Each level halves the extent, rounding down, and never goes below 1: an extent of 100 is 12 at
// mip 3 and 1 at mip 7. The shift is defined only for mips below 32, so callers compare the mip
// with the texture's count first.
std::uint32_t MipExtent(Dim_t extent, Mip_t mip) { return std::max<std::uint32_t>(1u, std::uint32_t{extent} >> mip); }

}  // namespace

// Raises the reported limits to usable minimums: a row alignment of 0 becomes 1, so it can serve
// as a divisor, and an offset alignment of 4 becomes 16, while 256 stays 256.
DeviceDesc DeviceDescFromLimits(const VkPhysicalDeviceLimits& limits) {
  DeviceDesc desc;
  desc.uploadBufferTextureRowAlignment =
      std::max<std::uint32_t>(1u, static_cast<std::uint32_t>(limits.optimalBufferCopyRowPitchAlignment));
  desc.uploadBufferTextureSliceAlignment =
      std::max<std::uint32_t>(kLargestTexel, static_cast<std::uint32_t>(limits.optimalBufferCopyOffsetAlignment));
  return desc;
}

const DeviceDesc& GetDeviceDesc(const Device& device) { return device.desc; }

// Copies one region of one mip level from the buffer. A zero width, height or depth in the region
// means everything from the offset to the end of the level.
void CmdUploadBufferToTexture(CommandBuffer& commandBuffer, Texture& dstTexture, const TextureRegionDesc& region,
                              const Buffer& srcBuffer, const TextureDataLayoutDesc& layout) {
  const Device& device = *commandBuffer.device;
  // Vulkan does not allow buffer-to-image copies while rendering is active.
  if (commandBuffer.rendering) {
    device.ReportError("CmdUploadBufferToTexture: a rendering scope is open");
    return;
  }
  const TextureDesc& desc = dstTexture.desc;
  const std::uint32_t texel = TexelBytes(desc.format);
  const bool depthStencil = (FormatAspects(ToVkFormat(desc.format)) & VK_IMAGE_ASPECT_COLOR_BIT) == 0;
  // A layerNum of 0 counts as one layer. The mip test also has to come before the MipExtent calls
  // below, which shift by that value.
  if (texel == 0 || depthStencil || region.mipOffset >= desc.mipNum ||
      region.layerOffset >= std::max<Dim_t>(1, desc.layerNum)) {
    device.ReportError("CmdUploadBufferToTexture: a colour texture and a mip level and layer it has are required");
    return;
  }
  const std::uint32_t levelWidth = MipExtent(desc.width, region.mipOffset);
  const std::uint32_t levelHeight = MipExtent(desc.height, region.mipOffset);
  // Only 3D textures have depth that shrinks with the mip; the others count as one slice.
  const std::uint32_t levelDepth = desc.type == TextureType::TEXTURE_3D ? MipExtent(desc.depth, region.mipOffset) : 1;
  // The min keeps the subtraction from wrapping. In a level 64 wide, x = 16 leaves 48, while x =
  // 80 leaves 0 and is refused by the next check.
  const std::uint32_t width = region.width != 0 ? region.width : levelWidth - std::min<std::uint32_t>(region.x, levelWidth);
  const std::uint32_t height =
      region.height != 0 ? region.height : levelHeight - std::min<std::uint32_t>(region.y, levelHeight);
  const std::uint32_t depth = region.depth != 0 ? region.depth : levelDepth - std::min<std::uint32_t>(region.z, levelDepth);
  if (width == 0 || height == 0 || depth == 0 || std::uint32_t{region.x} + width > levelWidth ||
      std::uint32_t{region.y} + height > levelHeight || std::uint32_t{region.z} + depth > levelDepth) {
    device.ReportError(fmt::format("CmdUploadBufferToTexture: region {}x{}x{} at ({}, {}, {}) lies outside mip {}",
                                   width, height, depth, region.x, region.y, region.z, region.mipOffset));
    return;
  }
  // Rows of whole texels, slices of whole rows, everything inside the buffer.
  const std::uint64_t rowBytes = std::uint64_t{width} * texel;
  const std::uint64_t sliceBytes = std::uint64_t{layout.rowPitch} * height;
  // The last row needs only its texels, not a full pitch. For 10x3 texels of 4 bytes with a row
  // pitch of 256, that is 256 * 2 + 40 = 552 bytes, so a buffer ending right after the last texel
  // is accepted.
  const std::uint64_t needed = std::uint64_t{layout.slicePitch} * (depth - 1) + std::uint64_t{layout.rowPitch} * (height - 1) + rowBytes;
  // The order carries weight: a zero row pitch fails the first test, before it could be a divisor,
  // and the offset is compared with the buffer size before being subtracted from it, so the
  // difference cannot wrap. The slice pitch is checked only when there is more than one slice.
  if (layout.rowPitch < rowBytes || layout.rowPitch % texel != 0 || layout.offset % texel != 0 ||
      (depth > 1 && (layout.slicePitch < sliceBytes || layout.slicePitch % layout.rowPitch != 0)) ||
      layout.offset > srcBuffer.size || needed > srcBuffer.size - layout.offset) {
    device.ReportError(fmt::format(
        "CmdUploadBufferToTexture: offset {} with row pitch {} and slice pitch {} does not hold {}x{}x{} texels of "
        "{} bytes in a buffer of {}",
        layout.offset, layout.rowPitch, layout.slicePitch, width, height, depth, texel, srcBuffer.size));
    return;
  }

  VkBufferImageCopy copy{};
  copy.bufferOffset = layout.offset;
  // Vulkan counts the row length in texels and the image height in rows, not in bytes: a pitch of
  // 256 with 4-byte texels becomes 64. This is why the pitches had to divide evenly. An image
  // height of 0 means tightly packed, which suits a single slice.
  copy.bufferRowLength = layout.rowPitch / texel;
  copy.bufferImageHeight = depth > 1 ? layout.slicePitch / layout.rowPitch : 0;
  // A 3D texture has a single array layer and picks its slices through the z offset, so its layer
  // is fixed at 0.
  copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, region.mipOffset,
                           desc.type == TextureType::TEXTURE_3D ? 0u : std::uint32_t{region.layerOffset}, 1};
  copy.imageOffset = {region.x, region.y, region.z};
  copy.imageExtent = {width, height, depth};
  vkCmdCopyBufferToImage(commandBuffer.handle, srcBuffer.handle, dstTexture.handle,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
  ++commandBuffer.uploadCommands;
}

// Translates all clears and rectangles before recording, so one bad entry cancels the whole call
// and not just itself.
void CmdClearAttachments(CommandBuffer& commandBuffer, const ClearDesc* clearDescs, std::uint32_t clearDescNum,
                         const Rect* rects, std::uint32_t rectNum) {
  const Device& device = *commandBuffer.device;
  if (!commandBuffer.rendering) {
    device.ReportError("CmdClearAttachments: no rendering scope is open");
    return;
  }
  if (clearDescNum == 0 || clearDescs == nullptr || rectNum == 0 || rects == nullptr) {
    device.ReportError("CmdClearAttachments: at least one clear and one rectangle are required");
    return;
  }
  std::vector<VkClearAttachment> attachments(clearDescNum);
  for (std::uint32_t i = 0; i < clearDescNum; ++i) {
    const ClearDesc& in = clearDescs[i];
    VkClearAttachment& out = attachments[i];
    out = {};
    // The comparison is exact. COLOR mixed with DEPTH or STENCIL falls through to the checks below
    // and is refused, as Vulkan does not allow colour and depth-stencil aspects in one clear.
    if (in.planes == Plane::COLOR) {
      if (in.colorAttachmentIndex >= commandBuffer.renderingColorNum) {
        device.ReportError(fmt::format("CmdClearAttachments: the scope has no colour attachment {}",
                                       in.colorAttachmentIndex));
        return;
      }
      out.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
      out.colorAttachment = in.colorAttachmentIndex;
      // The bits are copied without conversion; the attachment's format decides whether Vulkan
      // reads them as float, signed or unsigned.
      std::memcpy(out.clearValue.color.uint32, in.value.color32ui, sizeof(out.clearValue.color.uint32));
      continue;
    }
    const bool depth = (in.planes & Plane::DEPTH) != 0;
    const bool stencil = (in.planes & Plane::STENCIL) != 0;
    // Refuses planes outside depth and stencil, an empty mask, and a plane the open scope was not
    // started with.
    if ((in.planes & ~(Plane::DEPTH | Plane::STENCIL)) != 0 || (!depth && !stencil) ||
        (depth && !commandBuffer.renderingDepth) || (stencil && !commandBuffer.renderingStencil)) {
      device.ReportError(fmt::format("CmdClearAttachments: clear {} names planes {} the scope does not have", i,
                                     static_cast<unsigned>(in.planes)));
      return;
    }
    out.aspectMask = (depth ? VkImageAspectFlags{VK_IMAGE_ASPECT_DEPTH_BIT} : 0u) |
                     (stencil ? VkImageAspectFlags{VK_IMAGE_ASPECT_STENCIL_BIT} : 0u);
    out.clearValue.depthStencil = {in.value.depthStencil.depth, in.value.depthStencil.stencil};
  }
  const VkRect2D& area = commandBuffer.renderArea;
  std::vector<VkClearRect> clearRects(rectNum);
  for (std::uint32_t i = 0; i < rectNum; ++i) {
    const Rect& in = rects[i];
    // The sums are made in 64 bits, so a huge width cannot wrap back into the area. For an area
    // 1920 wide at offset 0, x = 1900 with width 20 ends exactly at the edge and passes; width 21
    // is refused.
    if (in.x < area.offset.x || in.y < area.offset.y || in.width == 0 || in.height == 0 ||
        std::int64_t{in.x} + in.width > std::int64_t{area.offset.x} + area.extent.width ||
        std::int64_t{in.y} + in.height > std::int64_t{area.offset.y} + area.extent.height) {
      device.ReportError(fmt::format("CmdClearAttachments: rectangle {}x{} at ({}, {}) lies outside the render area",
                                     in.width, in.height, in.x, in.y));
      return;
    }
    // The last two values select layer 0 and a count of one layer.
    clearRects[i] = {{{in.x, in.y}, {in.width, in.height}}, 0, 1};
  }
  vkCmdClearAttachments(commandBuffer.handle, clearDescNum, attachments.data(), rectNum, clearRects.data());
  ++commandBuffer.clearAttachmentCommands;
}

// Copies mip 0 of layer 0 only, with all aspects of the format. Further mips or layers need
// CmdCopyTextureRegion, once for each.
void CmdCopyTexture(CommandBuffer& commandBuffer, const Texture& dstTexture, const Texture& srcTexture) {
  const TextureDesc& dst = dstTexture.desc;
  const TextureDesc& src = srcTexture.desc;
  if (dst.width != src.width || dst.height != src.height || dst.depth != src.depth || dst.format != src.format) {
    commandBuffer.device->ReportError("CmdCopyTexture: the textures differ in extent or format");
    return;
  }
  const VkImageAspectFlags aspects = FormatAspects(ToVkFormat(src.format));
  VkImageCopy region{};
  region.srcSubresource = {aspects, 0, 0, 1};
  region.dstSubresource = {aspects, 0, 0, 1};
  // A depth of 0 is taken as 1, because Vulkan needs a non-zero extent.
  region.extent = {src.width, src.height, src.depth != 0 ? src.depth : 1u};
  vkCmdCopyImage(commandBuffer.handle, srcTexture.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstTexture.handle,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

namespace {

// Whether [offset, offset + size) lies in [0, limit), for 32-bit values without wrap.
bool Within(std::uint32_t offset, std::uint32_t size, std::uint32_t limit) {
  // The first test makes the subtraction valid. Offset 60 with size 10 in a limit of 64 fails,
  // since only 4 remain.
  return offset <= limit && size <= limit - offset;
}

}  // namespace

// The size comes from srcRegion alone; of dstRegion only the offset, mip and layer are used.
// Unlike in the upload, a zero width or height is refused and does not mean the rest of the level,
// while a zero depth means 1.
void CmdCopyTextureRegion(CommandBuffer& commandBuffer, const Texture& dstTexture, const TextureRegionDesc& dstRegion,
                          const Texture& srcTexture, const TextureRegionDesc& srcRegion) {
  const TextureDesc& dst = dstTexture.desc;
  const TextureDesc& src = srcTexture.desc;
  const std::uint32_t width = srcRegion.width, height = srcRegion.height;
  const std::uint32_t depth = srcRegion.depth != 0 ? srcRegion.depth : 1u;
  // Tests one side of the copy against its own texture, with the shared size. The mip comparison
  // stands first so that MipExtent is not reached with a level the texture lacks.
  const auto inside = [&](const TextureDesc& desc, const TextureRegionDesc& region) {
    return region.mipOffset < std::max<std::uint32_t>(desc.mipNum, 1) &&
           region.layerOffset < std::max<std::uint32_t>(desc.layerNum, 1) &&
           Within(region.x, width, MipExtent(desc.width, region.mipOffset)) &&
           Within(region.y, height, MipExtent(desc.height, region.mipOffset)) &&
           Within(region.z, depth, desc.type == TextureType::TEXTURE_3D ? MipExtent(desc.depth, region.mipOffset) : 1u);
  };
  if (dst.format != src.format || width == 0 || height == 0 || !inside(dst, dstRegion) || !inside(src, srcRegion)) {
    commandBuffer.device->ReportError("CmdCopyTextureRegion: the formats differ or a region lies outside its texture");
    return;
  }
  const VkImageAspectFlags aspects = FormatAspects(ToVkFormat(src.format));
  VkImageCopy region{};
  // The two sides may name different mips and layers, but one call copies a single layer.
  region.srcSubresource = {aspects, srcRegion.mipOffset, srcRegion.layerOffset, 1};
  region.dstSubresource = {aspects, dstRegion.mipOffset, dstRegion.layerOffset, 1};
  region.srcOffset = {srcRegion.x, srcRegion.y, srcRegion.z};
  region.dstOffset = {dstRegion.x, dstRegion.y, dstRegion.z};
  region.extent = {width, height, depth};
  vkCmdCopyImage(commandBuffer.handle, srcTexture.handle, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dstTexture.handle,
                 VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

}  // namespace nri
