/*
 * Checks the upper 32 bits of an actor identity against a sorted class table, unless the
 * process-wide environment switch turns the lookup off.
 */
#include "tavro_native/planning/tavro_pica_static_shadow_actors.h"

#include <algorithm>
#include <cstdlib>

namespace TavroNativeGame {

// The binary search relies on this order, so a misplaced entry stops the build.
static_assert(std::ranges::is_sorted(StaticShadowActorCatalogDetail::kEntries));

bool StaticShadowActorCatalogEnabled() {
    // A function-local static is initialised once, under the runtime's lock.
    static const bool enabled = [] {
        const char* value = std::getenv("CORVANE_STATIC_SHADOW_CATALOG");
        // Unset or empty leaves it on.
        return value == nullptr || value[0] != '0';
    }();
    return enabled;
}

bool IsTavroPicaStaticShadowActor(bool native_actor_geometry, std::uint64_t native_actor_identity) {
    if (!native_actor_geometry || !StaticShadowActorCatalogEnabled()) return false;
    const std::uint64_t actor_class = native_actor_identity >> 32;
    // Without this check the cast would let class 0x10039 match entry 0x039.
    if (actor_class > 0xFFFF) return false;
    return std::ranges::binary_search(StaticShadowActorCatalogDetail::kEntries,
                                      static_cast<std::uint16_t>(actor_class));
}

}  // namespace TavroNativeGame
