#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Fast {

class Texture;

enum class GuiTextureConversionStatus {
    Converted,
    UnsupportedType,
    // The pixel data is shorter than width x height at the type's size.
    ShortData,
};

struct GuiTextureConversion {
    GuiTextureConversionStatus Status = GuiTextureConversionStatus::UnsupportedType;
    std::vector<uint8_t> Rgba8;  // width x height x 4 bytes when converted
};

// A renderer texture as 8-bit RGBA, every channel multiplied by its tint and truncated (kept within
// 0..255).
GuiTextureConversion ConvertToGuiTexture(const Texture& texture, const std::array<float, 4>& tint);

}  // namespace Fast
