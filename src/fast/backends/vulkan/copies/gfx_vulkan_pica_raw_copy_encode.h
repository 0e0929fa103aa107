#pragma once

// What the raw-copy encoder decides without a device: its GLSL text and the extent of its output
// image for a byte count.

#include <cstdint>
#include <string>
#include <string_view>

namespace Fast {

// The text of "pica_framebuffer_encode.comp".
std::string_view PicaFramebufferEncodeShaderSource();

// The R32_UINT image that holds a surface's encoded words, 1024 words a row, and the work groups of
// 64 invocations (one word each) that fill it.
struct RawCopyEncodeExtent {
    std::uint32_t words = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t groups = 0;
};

// False with the reason for a byte count of 0 or an extent the device limits refuse.
bool PlanRawCopyEncodeExtent(std::uint32_t byteCount, std::uint32_t maxImageDimension2D,
                             std::uint32_t maxWorkGroupCountX, RawCopyEncodeExtent& extent, std::string* error);

}  // namespace Fast
