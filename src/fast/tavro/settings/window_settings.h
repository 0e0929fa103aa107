#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class GraphicsWindowMode : std::uint8_t {
    Windowed = 0,
    Borderless = 1,
    ExclusiveFullscreen = 2,
};

// Section "Window".
struct GraphicsWindowSettings {
    GraphicsWindowMode Mode = GraphicsWindowMode::Windowed;
    std::uint32_t Display = 0;  // index of the monitor
};

}  // namespace Fast::Tavro
