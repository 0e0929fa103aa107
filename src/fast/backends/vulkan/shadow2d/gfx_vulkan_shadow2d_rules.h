#pragma once

// Checks of the shadow2d draw's counts and arena space, apart from Vulkan so that they can be tested
// over the whole 64-bit range.

#include <cstdint>
#include <optional>

namespace Fast {

// Three vertices of four floats a triangle; a count whose product would wrap never matches.
bool Shadow2dFloatCountMatches(std::uint64_t floatCount, std::uint64_t triangleCount);

// The 16-byte aligned offset where `floatCount` floats go after `cursor`, or nothing when they would
// end past `arenaSize` (overflow included).
std::optional<std::uint64_t> Shadow2dArenaPlacement(std::uint64_t cursor, std::uint64_t floatCount,
                                                    std::uint64_t arenaSize);

}  // namespace Fast
