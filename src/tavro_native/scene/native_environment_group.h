#pragma once

// The environment group of the current scene, as the scene environment profiles select by. This
// build does not classify scenes: there is never a group and the room key is left as it is.

#include <cstdint>
#include <optional>

namespace tavro::recomp::a32 {
class MemoryBus;
}  // namespace tavro::recomp::a32

namespace TavroNativeGame {

// Would write the room key through `roomKey` when known; here returns no group and writes nothing.
std::optional<std::uint8_t> CaptureNativeEnvironmentGroup(std::uint32_t playState, tavro::recomp::a32::MemoryBus& bus,
                                                          std::uint64_t* roomKey);

}  // namespace TavroNativeGame
