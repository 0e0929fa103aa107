#pragma once

// Actor visibility at the window's aspect and with the extended draw distance. One observer, called
// at every observed block entry, acts at sixteen title PCs: it tests culled actors against a wider
// presented volume, lets the nearest of them draw within the title's light budget for exactly the
// time of their draw (the extension walk), grows the title's light pool into an overflow region and
// scales a few distance constants. It never takes a block and never throws: a failed guest read
// abandons the current action and the title's block runs unchanged.

#include <cstddef>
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

// The title's culling sample of one actor.
struct ActorCullingSample {
    float x = 0.0f;  // projected
    float y = 0.0f;
    float z = 0.0f;  // depth in front of the camera
    float w = 0.0f;
    float forward = 0.0f;  // forward extent
    float radius = 0.0f;   // cull radius
    float downward = 0.0f; // downward extent
};

// Scales of the title's own view volume; 1 each is the title's volume.
struct ActorCullingVolume {
    float forward = 1.0f;
    float horizontal = 1.0f;
    float vertical = 1.0f;
};

enum class ActorCullingClass : std::uint8_t {
    Visible = 0,
    Culled = 1,         // at the sides, above, below or behind
    BeyondForward = 2,  // beyond the forward limit
};

struct ActorExtensionCandidate {
    std::uint64_t key = 0;  // actor address << 16 | actor id
    float score = 0.0f;
    bool retained = false;
    bool selected = false;
};

// One actor of the current walk.
struct NativeActorVisibilityReservation {
    std::uint32_t actor = 0;
    std::uint32_t drawRoutine = 0;
    std::uint16_t actorId = 0;
    std::uint32_t cost = 0;
    bool costReserved = false;
    bool selected = false;
    bool retain = false;
    bool applied = false;  // the native culling is overridden and must be restored
    bool keepCompanion = false;
    std::uint8_t savedCullClass = 0;
    std::uint8_t fade = 0;
    std::uint8_t retainedValue = 0;
};

// An actor extended in the previous walk.
struct NativeActorVisibilityRetention {
    std::uint64_t key = 0;
    std::uint8_t retainedValue = 0;
};

struct NativeActorVisibilityState {
    NativeA32Memory* memory = nullptr;  // for region mapping and host-side writes
    bool diagnostics = false;
    bool extendedDrawDistance = false;
    float nativeAspect = 1.6666666f;
    float outputAspect = 1.6666666f;
    float horizontalExpansion = 1.0f;
    float verticalExpansion = 1.0f;
    std::uint8_t aspectExtension = 0;
    std::uint8_t outputAspectValid = 0;
    float fovMultiplier = 1.0f;

    ActorCullingVolume presentedVolume;  // cached at the walk start
    bool presentedVolumeValid = false;
    bool overflowUnavailable = false;
    bool distanceWarned = false;
    std::uint64_t visible = 0;
    std::uint64_t culled = 0;
    std::uint64_t extended = 0;
    std::uint64_t epoch = 0;
    std::uint32_t lights = 0;
    std::uint32_t previous = 0;
    std::uint32_t peak = 0;
    std::uint64_t overflow = 0;
    std::uint64_t wraps = 0;
    std::uint64_t limitedWalks = 0;
    std::uint64_t budgetDenied = 0;
    std::uint64_t invalidWalks = 0;
    std::uint32_t denied = 0;
    std::uint32_t reserved = 0;
    std::uint32_t lightPool = 0;
    std::uint32_t drawArgument = 0;
    std::uint32_t pendingRestoreActor = 0;
    bool walkActive = false;
    bool walkValid = false;
    std::vector<NativeActorVisibilityReservation> reservations;
    std::vector<NativeActorVisibilityRetention> retained;

    // Working storage of the walk; it keeps its capacity from frame to frame.
    std::vector<ActorExtensionCandidate> candidates;
    std::vector<std::uint32_t> reservationSlots;  // open addressing: reservation index + 1, 0 empty
};

inline constexpr std::size_t kMaxActorReservations = 1024;
inline constexpr std::size_t kMaxActorExtensions = 32;
inline constexpr std::uint32_t kActorLightBudget = 120;
inline constexpr std::uint32_t kActorLightReserve = 4;

std::span<const std::uint32_t> NativeActorVisibilityHookPcs();
// True when pc is one of the hook PCs.
bool ApplyNativeActorVisibilityHook(std::uint32_t pc, tavro::recomp::a32::GuestState& state,
                                    tavro::recomp::a32::MemoryBus& memory, NativeActorVisibilityState& visibility);
// Some actor's culling is overridden: a savestate now would capture the override.
bool NativeActorVisibilityHasPendingRestore(const NativeActorVisibilityState& state);
void ResetNativeActorVisibilityAfterStateLoad(NativeActorVisibilityState& state);

ActorCullingClass ClassifyNativeActorCulling(const ActorCullingSample& sample);
ActorCullingClass ClassifyExtendedActorCulling(const ActorCullingSample& sample, const ActorCullingVolume& volume);
float Brelo2DistanceScalar(float value, float i, float j, float horizontalScale, bool extend);

// Marks at most 32 candidates selected: retained first, then nearest, then by key.
void SelectActorExtensions(std::span<ActorExtensionCandidate> candidates);
bool ActorLightBudgetAllows(std::uint32_t used, std::uint32_t reserved, bool overflowAvailable);
std::uint8_t NativeCulledActorFade(ActorCullingClass cullingClass, std::uint8_t fade);

// The grass-bending cylinders of the player and the actors of the play state, for frame `frameId`.
std::vector<Fast::Tavro::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory& memory,
                                                                         std::uint32_t playState,
                                                                         std::uint64_t frameId);
// The same into `out` (cleared first), which keeps its capacity from frame to frame.
void CollectNativeActorInteractions(const NativeA32Memory& memory, std::uint32_t playState, std::uint64_t frameId,
                                    std::vector<Fast::Tavro::GrassInteractor>& out);

}  // namespace TavroNativeGame
