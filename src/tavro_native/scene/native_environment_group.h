#pragma once

// The environment group of the current scene, as the scene environment profiles select by.

#include <cstdint>
#include <optional>

#include "tavro_native/scene/scene_environment_group.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}  // namespace tavro::recomp::a32

namespace TavroNativeGame {

// Writes 0 through `sceneKey` (may be null) first, then scene address × 256 + setup once the scene
// is known. No group when the play context, its scene or its room cannot be read or classed.
std::optional<SceneEnvironmentGroup> CaptureNativeEnvironmentGroup(std::uint32_t playState,
                                                                   tavro::recomp::a32::MemoryBus& bus,
                                                                   std::uint64_t* sceneKey);

}  // namespace TavroNativeGame
