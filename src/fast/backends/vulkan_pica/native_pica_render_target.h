#pragma once

#include <vulkan/vulkan_core.h>

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fast/backends/vulkan_pica/pica_memory_fill_values.h"
#include "fast/tavro/effects/camera/sample_accumulators.h"
#include "fast/tavro/effects/reflections/pica_reflection_environment.h"

namespace Fast::Renderer3ds {

struct PicaSceneWaterBodies;
struct PicaWaterTriangles;

// One guest framebuffer configuration; addresses compare only within one namespace.
struct NativePicaRenderTargetKey {
    std::uint64_t render_target_namespace = 0;
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t framebuffer_color_format = 0;  // 0 RGBA8, 1 RGB8, 2 RGB565, 3 RGB5A1, 4 RGBA4
    std::uint8_t framebuffer_depth_format = 0;  // 0 D16, 2 D24, 3 D24S8
    std::uint16_t render_scale_permille = 1000;

    auto operator<=>(const NativePicaRenderTargetKey&) const = default;
};

// Guest bytes per pixel, as the memory-fill rules size the buffers.
std::uint32_t NativePicaColorBytesPerPixel(std::uint8_t colorFormat);
std::uint32_t NativePicaDepthBytesPerPixel(std::uint8_t depthFormat);

// memory is null when the NRI layer owns the image.
struct NativePicaImageSlot {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// Min x, min z, max x, max z, surface height, then the properties word.
struct NativePicaFallbackWaterBody {
    std::array<float, 5> bounds_and_height{};
    std::uint32_t properties = 0;

    bool operator==(const NativePicaFallbackWaterBody&) const = default;
};

inline constexpr std::uint8_t kNativePicaBaseGuideMask = 0x3f;
inline constexpr std::uint8_t kNativePicaDiffuseAlbedoGuideBit = 0x40;

// The high-resolution images a guest framebuffer is drawn into, with their multisampled twins.
struct NativePicaRenderTarget {
    NativePicaRenderTarget() = default;
    NativePicaRenderTarget(NativePicaRenderTarget&&) noexcept = default;
    NativePicaRenderTarget& operator=(NativePicaRenderTarget&&) noexcept = default;
    NativePicaRenderTarget(const NativePicaRenderTarget&) = delete;
    NativePicaRenderTarget& operator=(const NativePicaRenderTarget&) = delete;

    NativePicaRenderTargetKey key;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t guide_set = 0;
    NativePicaImageSlot color;
    NativePicaImageSlot normal_guide;
    NativePicaImageSlot material_guide;
    NativePicaImageSlot rigid_motion_guide;
    NativePicaImageSlot ambient_guide;
    NativePicaImageSlot fog_guide;
    NativePicaImageSlot outline_geometry_guide;
    NativePicaImageSlot diffuse_albedo_guide;
    NativePicaImageSlot msaa_diffuse_albedo_guide;
    NativePicaImageSlot shadow_storage;
    // The word every shadow-storage texel holds after a whole clear, while nothing has written it since;
    // a fill or clear to that word again has nothing to do.
    std::optional<std::uint32_t> shadow_storage_word;
    // Fills waiting for the target's next pass, which clears what they cover.
    PicaHeldAttachmentClear held_clear;
    NativePicaImageSlot depth;
    std::uint64_t color_surface_id = 0;
    std::uint64_t depth_surface_id = 0;
    std::uint64_t content_generation = 0;
    std::uint64_t scene_effects_resolved_generation = 0;
    std::uint64_t scene_before_ui_generation = 0;
    NativePicaImageSlot msaa_color;
    NativePicaImageSlot msaa_normal_guide;
    NativePicaImageSlot msaa_material_guide;
    NativePicaImageSlot msaa_rigid_motion_guide;
    NativePicaImageSlot msaa_ambient_guide;
    NativePicaImageSlot msaa_fog_guide;
    NativePicaImageSlot msaa_outline_geometry_guide;
    NativePicaImageSlot msaa_depth;
    // [0] the full attachment set, [1] colour and depth only.
    std::array<VkFramebuffer, 2> framebuffers{VK_NULL_HANDLE, VK_NULL_HANDLE};
    std::array<Tavro::SampleViewAccumulator, 4> sample_views{};
    std::array<Tavro::SampleProjectionAccumulator, 5> sample_projections{};
    std::shared_ptr<const PicaSceneWaterBodies> water_bodies;
    std::uint64_t water_bodies_frame = 0;
    std::array<NativePicaFallbackWaterBody, 64> fallback_water_bodies{};
    std::uint32_t fallback_water_body_count = 0;
    std::uint64_t fallback_water_bodies_frame = 0;
    std::vector<std::shared_ptr<const PicaWaterTriangles>> water_triangles;
    std::vector<std::uint64_t> water_triangle_keys;
    std::uint64_t water_triangles_frame = 0;
    std::uint8_t stale_guides = 0;  // guide bits to clear when next prepared (no draw wrote them lately)
    bool w_buffering = false;
    bool nri_owned = false;
    Tavro::PicaReflectionEnvironmentAccumulator reflection_environment;
};

// The RGBA8 image that receives a display transfer's picture; copied when retired.
struct NativePicaDisplayImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t output_width = 0;
    std::uint32_t output_height = 0;
    NativePicaImageSlot slot;
    bool initialized = false;
    bool nri_owned = false;
    std::uint8_t composition_state = 0;  // 0 none, 1 reached its stage 0 anchor, 2 UI draws only
    std::uint64_t composition_sequence = 0;
    bool scene_composed = false;
    bool scene_fully_resolved = false;
    bool scene_before_ui_copied = false;
};

// (namespace, guest output address)
struct NativePicaDisplayImageKey {
    std::uint64_t render_target_namespace = 0;
    std::uint32_t address = 0;

    auto operator<=>(const NativePicaDisplayImageKey&) const = default;
};

}  // namespace Fast::Renderer3ds
