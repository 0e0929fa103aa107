#pragma once

#include <cstdint>

namespace Fast::Tavro {

// The stencil test in PICA register codes: compare functions and actions 0 to 7.
struct PicaGraphicsPipelineStencilState {
    bool enabled = false;
    std::uint8_t compare = 1;
    std::uint8_t reference = 0;
    std::uint8_t compare_mask = 0;
    std::uint8_t write_mask = 0;
    std::uint8_t fail = 0;
    std::uint8_t depth_fail = 0;
    std::uint8_t pass = 0;

    bool operator==(const PicaGraphicsPipelineStencilState&) const = default;
};

}  // namespace Fast::Tavro
