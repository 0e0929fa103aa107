/*
 * Translates texture formats between the layer and Vulkan, and tells which image aspects a Vulkan
 * format has. One table serves both directions through a linear search, while the aspect functions
 * use their own switch, so a new depth format has to be added in both places.
 */
#include "fast/nri/formats.h"

#include <array>
#include <utility>

namespace nri {
namespace {

// Each format appears once on either side, so the two lookups are exact inverses. Vulkan's PACK32
// names start at the highest bits, which is why R10_G10_B10_A2 pairs with A2B10G10R10. The array's
// size must grow with each added pair.
constexpr std::array<std::pair<Format, VkFormat>, 23> kFormats{{
    {Format::RGBA8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
    {Format::RGBA8_SRGB, VK_FORMAT_R8G8B8A8_SRGB},
    {Format::BGRA8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
    {Format::BGRA8_SRGB, VK_FORMAT_B8G8R8A8_SRGB},
    {Format::RGBA16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
    {Format::R8_UNORM, VK_FORMAT_R8_UNORM},
    {Format::RG8_UNORM, VK_FORMAT_R8G8_UNORM},
    {Format::R16_SFLOAT, VK_FORMAT_R16_SFLOAT},
    {Format::RG16_SFLOAT, VK_FORMAT_R16G16_SFLOAT},
    {Format::R32_SFLOAT, VK_FORMAT_R32_SFLOAT},
    {Format::RG32_SFLOAT, VK_FORMAT_R32G32_SFLOAT},
    {Format::RGBA32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
    {Format::R32_UINT, VK_FORMAT_R32_UINT},
    {Format::R10_G10_B10_A2_UNORM, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {Format::R11_G11_B10_UFLOAT, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
    {Format::D16_UNORM, VK_FORMAT_D16_UNORM},
    {Format::D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
    {Format::D32_SFLOAT, VK_FORMAT_D32_SFLOAT},
    {Format::D32_SFLOAT_S8_UINT_X24, VK_FORMAT_D32_SFLOAT_S8_UINT},
    {Format::RGBA32_UINT, VK_FORMAT_R32G32B32A32_UINT},
    {Format::RGBA16_UNORM, VK_FORMAT_R16G16B16A16_UNORM},
    {Format::RGB32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT},
    {Format::RG32_UINT, VK_FORMAT_R32G32_UINT},
}};

}  // namespace

VkFormat ToVkFormat(Format format) {
  for (const auto& [ours, vk] : kFormats) {
    if (ours == format) return vk;
  }
  return VK_FORMAT_UNDEFINED;
}

Format FromVkFormat(VkFormat format) {
  for (const auto& [ours, vk] : kFormats) {
    if (vk == format) return ours;
  }
  return Format::UNKNOWN;
}

VkImageAspectFlags FormatAspects(VkFormat format) {
  switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D32_SFLOAT:
      return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT:
      return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    // Everything not listed above counts as colour, VK_FORMAT_UNDEFINED included.
    default:
      return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

// Drops stencil from combined formats: D24_UNORM_S8_UINT has depth and stencil aspects but yields
// depth alone.
VkImageAspectFlags ViewAspect(VkFormat format) {
  const VkImageAspectFlags aspects = FormatAspects(format);
  if ((aspects & VK_IMAGE_ASPECT_DEPTH_BIT) != 0) return VK_IMAGE_ASPECT_DEPTH_BIT;
  return aspects;
}

// Takes a plain integer so that callers need no Vulkan header; a number without a table entry
// gives UNKNOWN.
Format nriConvertVKFormatToNRI(std::uint32_t vkFormat) { return FromVkFormat(static_cast<VkFormat>(vkFormat)); }

}  // namespace nri
