// Roll dash: not built yet; every dash site leaves the block to the title.

#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

namespace TavroNativeGame {

bool TopScreenGameplayRuntime::DashStateEntry(GuestState&, ExecutionResult*, std::uint32_t*) { return false; }

bool TopScreenGameplayRuntime::DashRollSite(GuestState&, ExecutionResult*, std::uint32_t*) { return false; }

bool TopScreenGameplayRuntime::DashSpeedSite(std::uint32_t, GuestState&, ExecutionResult*, std::uint32_t*) {
    return false;
}

}  // namespace TavroNativeGame
