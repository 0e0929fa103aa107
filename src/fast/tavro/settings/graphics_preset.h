#pragma once

#include <cstdint>

namespace Fast::Tavro {

// The built-in preset the settings came from; Custom once the user has edited them.
enum class GraphicsPreset : std::uint8_t {
    Authentic = 0,
    Enhanced = 1,
    Toon = 2,
    Custom = 3,
};

}  // namespace Fast::Tavro
