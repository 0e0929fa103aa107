#pragma once

// Six instructions of the title compute a dungeon-map icon coordinate; on the main screen each is
// replaced by the value -30 in r2.

#include <cstdint>
#include <span>

#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {

std::span<const std::uint32_t> TopScreenDungeonMapIconCoordinateSites();
// At one of the sites: r2 = -30 and the guest continues at the site + 4. Elsewhere it declines.
bool ExecuteTopScreenDungeonMapIconCoordinate(std::uint32_t pc, HookGuestState& state, HookExecutionResult* result,
                                              std::uint32_t* blocks);

}  // namespace TavroNativeGame
