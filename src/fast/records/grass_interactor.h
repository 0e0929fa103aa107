#pragma once

#include <array>
#include <cstdint>

namespace Fast::Tavro {

// A player or actor sphere that bends grass, as published once per guest frame. Two records name
// the same actor when `identity` and `context` are both equal.
struct GrassInteractor {
    std::uint8_t kind = 0;  // 0 the player character, 1 another actor, 2 the horse
    std::uint64_t identity = 0;
    std::uint64_t context = 0;
    std::array<float, 3> previousPosition{};
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};  // world units per second
    float radius = 0.0f;
    float height = 0.0f;
    std::uint64_t frame = 0;  // guest frame when published, selection count once selected
    std::uint8_t discontinuity = 0;
};

}  // namespace Fast::Tavro
