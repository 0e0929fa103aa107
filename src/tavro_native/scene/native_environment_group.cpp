#include "tavro_native/scene/native_environment_group.h"

namespace TavroNativeGame {

std::optional<std::uint8_t> CaptureNativeEnvironmentGroup(std::uint32_t /*playState*/,
                                                          tavro::recomp::a32::MemoryBus& /*bus*/,
                                                          std::uint64_t* /*roomKey*/) {
    return std::nullopt;
}

}  // namespace TavroNativeGame
