#pragma once

#include <cstdint>
#include <vector>

#include "tavro_native/pica/pica_native_light_binding.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}

namespace TavroNativeGame {

// Actors whose fire or glow the title only draws; the capture lights them from their own state.
bool IsNativeFireEmitterActor(std::uint16_t id);

// Appends the flame lights of one such actor, read from its state at `actor`. An actor whose values
// cannot be read or are out of range gives nothing; nothing is reported.
void CaptureNativeFireEmitters(tavro::recomp::a32::MemoryBus& memory, std::uint32_t play, std::uint32_t actor,
                               std::uint16_t id, std::uint16_t parameters,
                               std::vector<Fast::Renderer3ds::PicaScenePointLight>& candidates);

}  // namespace TavroNativeGame
