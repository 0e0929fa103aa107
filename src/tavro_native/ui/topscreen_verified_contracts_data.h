#pragma once

// The constant tables of the top-screen verified contracts, in the order they are applied.

#include <array>

#include "tavro_native/ui/topscreen_verified_contracts.h"

namespace TavroNativeGame {

extern const std::array<TopScreenVerifiedLayoutPatch, 102> kVerifiedLayoutPatches;
extern const std::array<TopScreenRuntimeQuadStream, 5> kVerifiedRuntimeQuadStreams;
// Guest words holding the addresses of the Gear page's three live texture stages.
extern const std::array<std::uint32_t, 3> kVerifiedGearTextureStageOwners;
extern const std::array<TopScreenControlFlowContract, 9> kVerifiedControlFlowContracts;
extern const std::array<TopScreenFloatLoadContract, 2> kVerifiedFloatLoadContracts;

}  // namespace TavroNativeGame
