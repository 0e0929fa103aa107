/*
 * Validates vertex counts and places vertex data with 64-bit arithmetic that cannot wrap, by
 * dividing limits instead of multiplying inputs.
 */
#include "fast/backends/vulkan/shadow2d/gfx_vulkan_shadow2d_rules.h"

#include <limits>

namespace Fast {

bool Shadow2dFloatCountMatches(std::uint64_t floatCount, std::uint64_t triangleCount) {
    constexpr std::uint64_t kFloatsPerTriangle = 12;
    if (triangleCount == 0 || triangleCount > std::numeric_limits<std::uint64_t>::max() / kFloatsPerTriangle) {
        return false;
    }
    return floatCount == triangleCount * kFloatsPerTriangle;
}

std::optional<std::uint64_t> Shadow2dArenaPlacement(std::uint64_t cursor, std::uint64_t floatCount,
                                                    std::uint64_t arenaSize) {
    if (cursor > arenaSize) return std::nullopt;
    // The outer modulo turns a padding of 16 into 0: cursor 20 pads by 12 to 32, while cursor 32
    // stays.
    const std::uint64_t padding = (16 - cursor % 16) % 16;
    if (padding > arenaSize - cursor) return std::nullopt;
    const std::uint64_t offset = cursor + padding;
    if (floatCount > (arenaSize - offset) / sizeof(float)) return std::nullopt;
    return offset;
}

}  // namespace Fast
