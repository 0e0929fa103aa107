#pragma once

// One PICA draw as the draw path hands it to the bridge to bind and issue through the kit.

#include <vulkan/vulkan_core.h>

#include <array>
#include <compare>
#include <cstdint>
#include <span>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_description.h"
#include "fast/backends/vulkan_pica/pica_nri_upload_range.h"

namespace Fast::Renderer3ds {

// Sampler state of one texture slot; floats compare numerically (a NaN equals nothing).
struct NriPicaSamplerKey {
    std::uint32_t min_filter = 0;   // Vulkan filter: 1 linear, otherwise nearest
    std::uint32_t mag_filter = 0;
    std::uint32_t mipmap_mode = 0;  // Vulkan mipmap mode: 1 linear, otherwise nearest
    std::uint32_t address_u = 0;    // Vulkan address mode
    std::uint32_t address_v = 0;
    float mip_lod_bias = 0.0f;
    float min_lod = 0.0f;
    float max_lod = 0.0f;
    std::uint8_t integer_border = 0;

    bool operator==(const NriPicaSamplerKey&) const = default;
    std::partial_ordering operator<=>(const NriPicaSamplerKey&) const = default;
};

// Orders keys for the sampler map; keys a NaN makes unordered fall back to their bytes, so the map never
// sees two keys as equivalent unless they are equal or bit-identical.
struct NriPicaSamplerKeyLess {
    bool operator()(const NriPicaSamplerKey& left, const NriPicaSamplerKey& right) const;
};

struct NriPicaOwnedDrawStream {
    std::uint32_t binding = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t stride = 0;
};

struct NriPicaOwnedDrawTexture {
    VkImage image = VK_NULL_HANDLE;
    std::uint32_t format = VK_FORMAT_UNDEFINED;
    std::uint32_t usage = VK_IMAGE_USAGE_SAMPLED_BIT;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 1;
    NriPicaSamplerKey sampler;
};

inline constexpr std::size_t kNriPicaOwnedDrawUniformRanges = 7;  // bindings 0, 4, 6, 12, 15, 16, 17
inline constexpr std::size_t kNriPicaOwnedDrawTextures = 11;

// Plain value; the arrays it points to stay valid for the call.
struct NriPicaOwnedDrawDesc {
    std::uint32_t frame_index = 0;  // also selects the frame slot, modulo the slot count
    std::uint64_t frame_serial = 0;
    NriPicaPipelineId pipeline = NriPicaPipelineId::None;
    VkBuffer uniform_buffer = VK_NULL_HANDLE;
    std::uint64_t uniform_size = 0;
    std::uint8_t* uniform_data = nullptr;
    std::array<PicaNriUploadRange, kNriPicaOwnedDrawUniformRanges> uniform_ranges{};
    PicaNriUploadRange structured_range{};  // binding 26; size 0 means none
    VkBuffer vertex_buffer = VK_NULL_HANDLE;
    std::uint64_t vertex_size = 0;
    std::uint8_t* vertex_data = nullptr;
    std::uint8_t persistent_geometry = 0;  // such draws never use the upload arena
    std::span<const NriPicaOwnedDrawStream> streams;
    std::uint8_t indexed = 0;  // 16-bit indices
    std::uint64_t index_offset = 0;
    std::uint32_t count = 0;
    std::int32_t vertex_offset = 0;
    std::array<NriPicaOwnedDrawTexture, kNriPicaOwnedDrawTextures> textures{};
    VkImage storage_image = VK_NULL_HANDLE;
    std::uint32_t storage_format = VK_FORMAT_R32_UINT;
    std::uint32_t storage_width = 0;
    std::uint32_t storage_height = 0;
    std::array<std::uint8_t, 32> root_constants{};
    std::array<float, 6> viewport{};  // x, y, width, height, min depth, max depth
    struct Scissor {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    } scissor;
    std::array<float, 4> blend_constants{};
    std::uint8_t stencil_reference_enable = 0;
    std::uint8_t stencil_reference = 0;
};

}  // namespace Fast::Renderer3ds
