#pragma once

// The scene environment's light settings as the title keeps them in its play context, and the
// water boxes of the scene's collision header.

#include <cstdint>
#include <optional>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/pica/pica_native_light_binding.h"

namespace TavroNativeGame {

struct NativeEnvironmentState {
    std::uint16_t scene = 0;
    std::uint16_t clock = 0;  // 0x8000 at noon
    std::uint8_t lightMode = 0;
    std::uint8_t override = 0xFF;  // 0xFF for none
    std::uint8_t setting = 0;
    std::uint8_t previous = 0;
    std::uint8_t blending = 0;
    float weight = 0.0f;

    // Runs on its clock rather than on fixed settings.
    bool TimeMode() const { return override == 0xFF && lightMode == 0; }
    // Floats by bit pattern, so a NaN weight equals itself.
    bool operator==(const NativeEnvironmentState& other) const;
};

// Empty when play is 0, too close to the top of the address space, or any read fails.
std::optional<NativeEnvironmentState> ReadNativeEnvironmentState(std::uint32_t play,
                                                                 tavro::recomp::a32::MemoryBus& bus);

Fast::Renderer3ds::PicaSceneWaterBodies CaptureNativeWaterBodies(std::uint32_t play,
                                                                 tavro::recomp::a32::MemoryBus& bus);

}  // namespace TavroNativeGame
