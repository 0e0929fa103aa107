#include "tavro_native/hooks/native_actor_visibility.h"

namespace TavroNativeGame {

std::span<const std::uint32_t> NativeActorVisibilityHookPcs() { return {}; }

void ApplyNativeActorVisibilityHook(std::uint32_t, tavro::recomp::a32::GuestState&, tavro::recomp::a32::MemoryBus&,
                                    NativeActorVisibilityState&) {}

bool NativeActorVisibilityHasPendingRestore(const NativeActorVisibilityState&) { return false; }

void ResetNativeActorVisibilityAfterStateLoad(NativeActorVisibilityState&) {}

std::vector<Fast::Tavro::GrassInteractor> CollectNativeActorInteractions(const NativeA32Memory&, std::uint32_t,
                                                                         std::uint64_t) {
    return {};
}

}  // namespace TavroNativeGame
