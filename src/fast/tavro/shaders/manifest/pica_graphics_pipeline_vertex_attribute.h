#pragma once

#include <cstdint>

namespace Fast::Tavro {

// One vertex shader input of a pipeline's vertex input layout.
struct PicaGraphicsPipelineVertexAttribute {
    std::uint8_t location = 0;
    std::uint8_t binding = 0;
    std::uint8_t format = 3;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t component_count = 4;
    std::uint16_t byte_offset = 0;

    bool operator==(const PicaGraphicsPipelineVertexAttribute&) const = default;
};

}  // namespace Fast::Tavro
