#pragma once

#include <cstdint>

namespace Fast::Tavro {

// Section "Output": the output size in pixels and its refresh rate in Hz.
struct GraphicsOutputSettings {
    std::uint32_t Width = 1280;
    std::uint32_t Height = 720;
    std::uint32_t RefreshRate = 60;
};

}  // namespace Fast::Tavro
