#pragma once

#include <cstdint>

namespace Fast {

struct PicaRenderTargetExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const PicaRenderTargetExtent&, const PicaRenderTargetExtent&) = default;
};

// The size a native PICA render target keyed `keyWidth` x `keyHeight` must have at the internal
// resolution `scale` (clamped to 1/3..2, 1.0 when not finite). The rotated top screen (480 x 400)
// follows the swap chain instead, turned a quarter, once the swap chain has a size.
PicaRenderTargetExtent ExpectedPicaRenderTargetExtent(std::uint32_t keyWidth, std::uint32_t keyHeight,
                                                      std::uint32_t swapchainWidth, std::uint32_t swapchainHeight,
                                                      float scale);

// "CORVANE_FRAME_START_TIMING" (null: unset) turns the phase report on only for exactly "1".
bool FrameStartTimingRequested(const char* value);

}  // namespace Fast
