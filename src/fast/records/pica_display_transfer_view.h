#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// How a presented transfer reaches the screen; the draw-planning side names the values.
enum class PicaPresentationMode : std::uint8_t;

// One display transfer or texture copy as it crosses to a backend. A plain value: a presentation
// snapshot keeps a copy of the last presented one.
struct PicaDisplayTransferView {
    std::uint64_t completion_id = 0;
    std::uint64_t target_namespace = 0;
    std::uint32_t input_physical_address = 0;
    std::uint32_t output_physical_address = 0;
    std::uint16_t input_width = 0;
    std::uint16_t input_height = 0;
    std::uint16_t output_width = 0;
    std::uint16_t output_height = 0;
    std::uint32_t flags = 0;
    bool present = false;
    PicaPresentationMode presentation_mode{};
    std::uint32_t texture_copy_bytes = 0;  // 0 for a display transfer
    std::uint64_t after_draw_submission_id = 0;
    bool raw_copy_completion = false;
};

}  // namespace Fast::Renderer3ds
