#include "fast/nri/formats.h"

#include <array>
#include <utility>

namespace nri {
namespace {

constexpr std::array<std::pair<Format, VkFormat>, 5> kFormats{{
    {Format::RGBA8_UNORM, VK_FORMAT_R8G8B8A8_UNORM},
    {Format::RGBA8_SRGB, VK_FORMAT_R8G8B8A8_SRGB},
    {Format::BGRA8_UNORM, VK_FORMAT_B8G8R8A8_UNORM},
    {Format::BGRA8_SRGB, VK_FORMAT_B8G8R8A8_SRGB},
    {Format::RGBA16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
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

}  // namespace nri
