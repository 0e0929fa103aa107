#pragma once

#include <cstdint>

namespace Fast::Tavro {

// One vertex buffer binding of a pipeline's vertex input layout.
struct PicaGraphicsPipelineVertexBinding {
    std::uint8_t binding = 0;
    std::uint16_t byte_stride = 0;  // never 0 in a valid entry
    bool per_instance = false;

    bool operator==(const PicaGraphicsPipelineVertexBinding&) const = default;
};

}  // namespace Fast::Tavro
