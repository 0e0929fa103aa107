#pragma once

#include <cstdint>
#include <vector>

namespace Fast::Renderer3ds {

// One renderer colour target with its guide images, depth and stencil, as kept in savestates. A value
// type whose copies are deep; the member names are the savestate document keys.
struct PicaRenderTargetColorSnapshot {
    std::uint64_t render_target_namespace = 0;  // 1 holds the guest framebuffers
    std::uint32_t color_physical_address = 0;   // never 0 in a valid snapshot
    std::uint32_t depth_physical_address = 0;   // 0: none
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t framebuffer_color_format = 0;  // 0 RGBA8, 1 RGB8, 2 RGB5A1, 3 RGB565, 4 RGBA4
    std::uint8_t framebuffer_depth_format = 0;  // 0 D16, 1 none, 2 D24, 3 D24S8
    std::uint16_t render_scale_permille = 0;    // 1000 = 1:1; 0 = captured at the guest extent
    std::uint32_t image_width = 0;
    std::uint32_t image_height = 0;
    std::uint8_t sample_count = 0;
    bool w_buffering = false;
    bool scene_effects_resolved = false;
    std::vector<std::uint8_t> color_rgba8;
    std::vector<std::uint8_t> normal_guide_rgba8;
    std::vector<std::uint8_t> material_guide_rgba8;
    std::vector<std::uint8_t> rigid_motion_guide_rgba16_float_le;
    std::vector<std::uint8_t> ambient_guide_rgba8;
    std::vector<std::uint8_t> shadow_r32_uint_le;
    std::vector<float> depth_float32_le;  // values in [0, 1]
    std::vector<std::uint8_t> stencil_u8;
};

}  // namespace Fast::Renderer3ds
