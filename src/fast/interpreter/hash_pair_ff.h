#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Fast {

// Hash of the maps keyed by a (float, float) point. Keys compare equal only when both floats do, so
// both zeros hash alike.
struct hash_pair_ff {
    std::size_t operator()(const std::pair<float, float>& point) const noexcept {
        const std::uint64_t x = FloatHash(point.first);
        const std::uint64_t y = FloatHash(point.second);
        return static_cast<std::size_t>(x == y ? x : x ^ y);
    }

private:
    static std::uint64_t FloatHash(float value) noexcept {
        return value == 0.0f ? 0 : std::uint64_t{std::bit_cast<std::uint32_t>(value)};
    }
};

}  // namespace Fast
