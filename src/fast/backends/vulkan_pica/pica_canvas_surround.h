#pragma once

#include <array>
#include <cstdint>

namespace Fast::Renderer3ds {

// A rectangle in target pixels.
struct PicaCanvasRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The parts of a target around the guest picture that are painted black (the picture bars).
struct PicaCanvasSurround {
    std::array<PicaCanvasRect, 4> rects{};
    std::uint32_t count = 0;  // at most 4
};

}  // namespace Fast::Renderer3ds
