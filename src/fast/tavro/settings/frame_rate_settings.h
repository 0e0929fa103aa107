/*
 * Declares the one-byte frame rate choice, which starts as Original30 in a default-constructed
 * section.
 */
#pragma once

#include <cstdint>

namespace Fast::Tavro {

enum class FrameRateMode : std::uint8_t {
    Original30 = 0,
    Interpolated2x = 1,
    Interpolated3x = 2,
    Uncapped = 3,
};

// Section "FrameRate".
struct GraphicsFrameRateSettings {
    FrameRateMode Mode = FrameRateMode::Original30;
};

}  // namespace Fast::Tavro
