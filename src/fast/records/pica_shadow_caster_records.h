#pragma once

// What the draw translation keeps per draw so that a rigid caster that did not move skips its vertex
// walk: a one-entry cache per draw and an anchor per stable draw identity.

#include <array>
#include <cstdint>

#include "fast/records/shadow_bounds.h"

namespace Fast::Renderer3ds {

struct PicaShadowCasterCache {
    std::uint64_t key = 0;  // placement identity of the last stampable rigid walk
    ShadowBounds bounds;

    friend bool operator==(const PicaShadowCasterCache&, const PicaShadowCasterCache&) = default;
};

struct PicaShadowCasterAnchor {
    std::array<float, 16> transform{};  // object to world of the last rigid walk, column-major
    ShadowBounds bounds;
    std::uint64_t drawIdentity = 0;
    std::uint64_t contentStamp = 0;  // never 0 once stored
    std::uint64_t revision = 0;      // rigid walks stored so far
    // The anchor store's own bookkeeping.
    std::uint64_t requestFrame = 0;
    std::uint64_t requester = 0;
    bool suppressed = false;
    bool valid = false;

    friend bool operator==(const PicaShadowCasterAnchor&, const PicaShadowCasterAnchor&) = default;
};

}  // namespace Fast::Renderer3ds
