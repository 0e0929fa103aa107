/*
 * Replaces instructions, picked by address, with a constant in r2: the executor checks the pc
 * against the same table the accessor hands out, so the published sites and the accepted ones
 * cannot differ.
 */
#include "tavro_native/hooks/topscreen_dungeon_map_icons.h"

#include <algorithm>
#include <array>

namespace TavroNativeGame {

namespace {

constexpr std::array<std::uint32_t, 6> kDungeonMapIconCoordinateSites = {0x4426B4, 0x4426D4, 0x442704,
                                                                         0x442730, 0x442760, 0x44278C};
constexpr std::uint32_t kIconCoordinate = 0xFFFFFFE2;  // -30

}  // namespace

std::span<const std::uint32_t> TopScreenDungeonMapIconCoordinateSites() { return kDungeonMapIconCoordinateSites; }

bool ExecuteTopScreenDungeonMapIconCoordinate(std::uint32_t pc, HookGuestState& state, HookExecutionResult* result,
                                              std::uint32_t* blocks) {
    if (std::find(kDungeonMapIconCoordinateSites.begin(), kDungeonMapIconCoordinateSites.end(), pc) ==
        kDungeonMapIconCoordinateSites.end()) {
        return false;
    }
    state.r[2] = kIconCoordinate;
    // An ARM instruction is four bytes, so site 0x4426B4 continues at 0x4426B8 and the replaced
    // instruction does not run.
    SetTopScreenHookBranch(state, pc + 4, pc, result, blocks);
    return true;
}

}  // namespace TavroNativeGame
