#pragma once

#include <cstdint>

namespace Fast::Renderer3ds {

// Where the scanout draws the display image on the swap chain. The image is stored a quarter turn from
// the screen, so its height runs across the screen and its width down it.
struct PicaScanoutLetterbox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    std::int32_t scissor_x = 0;
    std::int32_t scissor_y = 0;
    std::uint32_t scissor_width = 0;
    std::uint32_t scissor_height = 0;
};

// All zero when any extent is zero.
PicaScanoutLetterbox ComputePicaScanoutLetterbox(std::uint32_t swapchainWidth, std::uint32_t swapchainHeight,
                                                 std::uint32_t imageWidth, std::uint32_t imageHeight);

}  // namespace Fast::Renderer3ds
