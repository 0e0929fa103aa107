#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Blending as the draw carries it: blend equation codes 0 to 4, blend factor codes 0 to 14.
struct PicaGraphicsPipelineBlendState {
    bool enabled = false;
    std::uint8_t equation_rgb = 0;
    std::uint8_t equation_alpha = 0;
    std::uint8_t source_rgb = 1;
    std::uint8_t dest_rgb = 0;
    std::uint8_t source_alpha = 1;
    std::uint8_t dest_alpha = 0;

    bool operator==(const PicaGraphicsPipelineBlendState&) const = default;
};

}  // namespace Fast::Tavro
