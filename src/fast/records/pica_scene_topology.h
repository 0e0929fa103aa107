#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// Fans are expanded or refused before a draw reaches the scene records.
enum class PicaSceneTopology : std::uint8_t {
    TriangleList = 0,
    TriangleStrip = 1,
};

}  // namespace Fast::Renderer3ds
