#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <cstdint>

// The requirement byte lives with the records, so earlier rows than this backend can read it.
#include "fast/records/pica_attachment_requirements.h"

namespace Fast::Renderer3ds {

// One colour attachment of a native PICA render target; its index is the fragment output location.
struct PicaColorAttachmentSlot {
    VkFormat format = VK_FORMAT_UNDEFINED;
    // What the guide holds where nothing was drawn; the draw path owns location 0's.
    VkClearColorValue clear{};
    // Under which the single-sample guide image is published to the scene surfaces; 0 for location 0.
    std::uint8_t surface_resource = 0;
};

// The one table that pipeline state conversion and render-target attachments both read.
inline constexpr std::array<PicaColorAttachmentSlot, 8> kPicaColorAttachments{{
    {VK_FORMAT_R8G8B8A8_UNORM, {}, 0},                                          // pica_color
    {VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {0.5f, 0.5f, 1.0f, 0.0f}}, 2},       // normal, facing the viewer
    {VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {0.0f, 0.0f, 0.0f, 0.0f}}, 3},       // material
    {VK_FORMAT_R16G16B16A16_SFLOAT, {.float32 = {0.0f, 0.0f, 0.0f, 0.0f}}, 4},  // rigid motion or transparent depth
    {VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {1.0f, 1.0f, 1.0f, 0.0f}}, 5},       // ambient, full
    {VK_FORMAT_R8G8B8A8_UNORM, {.float32 = {0.0f, 0.0f, 0.0f, 1.0f}}, 11},      // fog, none
    {VK_FORMAT_R32G32B32A32_UINT, {.uint32 = {0u, 0u, 0u, 0x3F800000u}}, 12},   // geometry: no normal, depth 1.0f
    {VK_FORMAT_R16G16B16A16_UNORM, {.float32 = {0.0f, 0.0f, 0.0f, 0.0f}}, 13},  // diffuse albedo
}};

}  // namespace Fast::Renderer3ds
