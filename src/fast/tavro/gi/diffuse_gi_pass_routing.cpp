/*
 * The filter levels write two buffers in turn, and these functions tell the final kernel which one
 * holds the last result. Without filter levels it reads the accumulated buffer.
 */
#include "fast/tavro/gi/diffuse_gi_pass_routing.h"

namespace Fast::Renderer::DiffuseGi {

std::uint32_t PassOutputColourSet(std::uint32_t filterLevels) {
    if (filterLevels == 0) return 0;
    // Level 0 writes ping, odd levels pong, even levels above 0 ping again.
    return (filterLevels % 2 == 1) ? 1u : 2u;
}

PassResourceId PassVariantColour(std::uint32_t set, bool filterBuffers) {
    // Sets above 2 also fall back to the accumulated buffer.
    if (!filterBuffers || set == 0 || set > 2) return PassResourceId::AccumulatedJA;
    return set == 1 ? PassResourceId::FilterPing : PassResourceId::FilterPong;
}

PassResourceId PassOutputColour(std::uint32_t filterLevels) {
    return PassVariantColour(PassOutputColourSet(filterLevels), filterLevels > 0);
}

}  // namespace Fast::Renderer::DiffuseGi
