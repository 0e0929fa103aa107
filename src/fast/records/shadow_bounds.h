#pragma once

#include <array>

namespace Fast::Renderer3ds {

// An axis-aligned box; an invalid one stands for an unbounded box wherever overlap is tested.
struct ShadowBounds {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    bool valid = false;

    friend bool operator==(const ShadowBounds&, const ShadowBounds&) = default;
};

}  // namespace Fast::Renderer3ds
