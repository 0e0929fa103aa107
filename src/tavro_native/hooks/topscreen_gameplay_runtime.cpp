#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

namespace TavroNativeGame {

std::span<const std::uint32_t> TopScreenGameplayRuntime::HookPcs() { return {}; }

bool TopScreenGameplayRuntime::Execute(std::uint32_t, tavro::recomp::a32::GuestState&,
                                       tavro::recomp::a32::ExecutionResult*, std::uint32_t*) {
    return false;
}

bool TopScreenGameplayRuntime::ShouldObserve(std::uint32_t) const { return false; }

}  // namespace TavroNativeGame
