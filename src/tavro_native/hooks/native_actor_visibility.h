#pragma once

// Actor visibility at the window's aspect: the state the block-entry observer hands to the hook on
// every call, and the hook's own addresses. This build registers no hook: the list is empty, the hook
// does nothing, nothing waits for a restore, and no actor is collected for grass interaction.

#include <cstdint>
#include <span>
#include <vector>

#include "fast/records/grass_interactor.h"

#include "tavro_native/guest/guest_state.h"

namespace tavro::recomp::a32 {
class MemoryBus;
}

namespace TavroNativeGame {

class NativeA32Memory;

struct NativeActorVisibilityState {
    NativeA32Memory* memory = nullptr;
    bool diagnostics = false;
    bool extendedDrawDistance = false;
    float nativeAspect = 1.6666666f;
    float outputAspect = 1.6666666f;
    float horizontalExpansion = 1.0f;
    float verticalExpansion = 1.0f;
    std::uint8_t aspectExtension = 0;
    std::uint8_t outputAspectValid = 0;
    float fovMultiplier = 1.0f;
};

std::span<const std::uint32_t> NativeActorVisibilityHookPcs();
void ApplyNativeActorVisibilityHook(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                    tavro::recomp::a32::MemoryBus& memory, NativeActorVisibilityState& visibility);
bool NativeActorVisibilityHasPendingRestore(const NativeActorVisibilityState& state);
void ResetNativeActorVisibilityAfterStateLoad(NativeActorVisibilityState& state);
// The grass-bending spheres of the player and the actors of the play state, for frame `frameId`.
std::vector<Fast::Tavro::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory& memory,
                                                                         std::uint32_t playState,
                                                                         std::uint64_t frameId);

}  // namespace TavroNativeGame
