#pragma once

#include <cstdint>

#include "fast/records/shadow_bounds.h"

namespace Fast::Renderer3ds {

enum class VirtualShadowCasterCategory : std::uint8_t {
    Unavailable = 0,
    Rigid = 1,
    Uncacheable = 2,
    Skinned = 3,
    Nonhomogeneous = 4,
};

// One caster of the virtual shadow map. The all-zero value is the unavailable caster.
struct VirtualShadowCaster {
    ShadowBounds bounds;            // world space
    std::uint64_t contentStamp = 0;  // changes with the drawn content; 0 no stamp
    bool dynamic = false;            // redrawn every time
    std::uint64_t shellIdentity = 0;  // room shadow shells only
    std::uint8_t category = 0;        // VirtualShadowCasterCategory
    std::uint64_t identity = 0;

    friend bool operator==(const VirtualShadowCaster&, const VirtualShadowCaster&) = default;
};

}  // namespace Fast::Renderer3ds
