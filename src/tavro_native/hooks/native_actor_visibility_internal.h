#pragma once

// Pieces of the actor visibility hook shared between its culling rules and its extension walk.

#include <bit>
#include <cstdint>

#include "tavro_native/guest/memory_bus.h"
#include "tavro_native/hooks/native_actor_visibility.h"

namespace TavroNativeGame::actor_visibility {

using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;

inline constexpr std::uint32_t kPlayStatePointer = 0x5043E0;
inline constexpr std::uint32_t kActorBlockOffset = 0x208C;
inline constexpr std::uint32_t kActorTotalOffset = 0x2094;
inline constexpr std::uint32_t kCameraMatrixOffset = 0x5BB4;
inline constexpr std::uint16_t kExcludedActorId = 0x2A;

inline bool ReadF32(MemoryBus& bus, std::uint32_t address, float& out) {
    std::uint32_t bits = 0;
    if (!bus.Read32(address, &bits)) return false;
    out = std::bit_cast<float>(bits);
    return true;
}

bool ReadCullingSample(MemoryBus& bus, std::uint32_t actor, ActorCullingSample& sample);
// The play state's view volume as the window presents it.
ActorCullingVolume PresentedVolume(MemoryBus& bus, const NativeActorVisibilityState& vis, std::uint32_t playState);
// The option is on and the scene holds at most 164 actors.
bool ExtensionGateOpen(MemoryBus& bus, const NativeActorVisibilityState& vis);

// Empties the reservations and their index.
void ClearActorReservations(NativeActorVisibilityState& vis);
bool ReadLightUsage(MemoryBus& bus, std::uint32_t header, std::uint32_t& used);
void RestoreNativeCulling(MemoryBus& bus, NativeActorVisibilityReservation& reservation);
bool HasUnbudgetedDraw(std::uint32_t routine);
void ApplyBudgetedCulling(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis, std::uint8_t cullByte);

// The walk's hook actions.
void StartActorExtensionWalk(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis);
void ObserveActorLightPool(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis);
void ObserveActorLightFrame(NativeActorVisibilityState& vis);
void ConsumeActorCost(GuestState& state, NativeActorVisibilityState& vis);
void RestoreDrawnActor(GuestState& state, MemoryBus& bus, NativeActorVisibilityState& vis);
void RestorePendingActor(MemoryBus& bus, NativeActorVisibilityState& vis);
void EndActorExtensionWalk(MemoryBus& bus, NativeActorVisibilityState& vis);

}  // namespace TavroNativeGame::actor_visibility
