// Aiming reticle: not built yet; both reticle sites leave the block to the title.

#include "tavro_native/hooks/topscreen_gameplay_runtime.h"

namespace TavroNativeGame {

bool TopScreenGameplayRuntime::ReticleEntry(GuestState&, ExecutionResult*, std::uint32_t*) { return false; }

bool TopScreenGameplayRuntime::ReticleScaleBlock(GuestState&, ExecutionResult*, std::uint32_t*) { return false; }

}  // namespace TavroNativeGame
