#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "fast/records/pica_display_transfer_view.h"

namespace Fast::Renderer3ds {

// One display image with its display depth association, as kept in older savestates.
struct PicaDisplayImageColorSnapshot {
    std::uint64_t render_target_namespace = 0;
    std::uint32_t output_physical_address = 0;
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    bool initialized = false;  // only then are pixels stored
    bool scene_effects_resolved = false;
    bool w_buffering = false;
    std::vector<std::uint8_t> color_rgba8;
    bool has_depth_target = false;
    std::uint64_t depth_target_namespace = 0;
    std::uint32_t depth_target_color_physical_address = 0;
    std::uint32_t depth_target_depth_physical_address = 0;
    std::uint16_t depth_target_framebuffer_width = 0;
    std::uint16_t depth_target_framebuffer_height = 0;
    std::uint8_t depth_target_framebuffer_color_format = 0;
    std::uint8_t depth_target_framebuffer_depth_format = 0;
    std::uint16_t depth_target_render_scale_permille = 1000;  // 0: the renderer's current scale
};

// The display images and the last presented transfer. No image and no transfer is the empty snapshot.
struct PicaPresentationStateSnapshot {
    bool available = false;
    std::vector<PicaDisplayImageColorSnapshot> display_images;  // namespace, then address order
    std::optional<PicaDisplayTransferView> last_presented_transfer;
};

}  // namespace Fast::Renderer3ds
