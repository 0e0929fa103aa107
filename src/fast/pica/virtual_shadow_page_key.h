#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Fast::Renderer3ds {

// A virtual page: global page coordinates and clipmap level.
struct VirtualShadowPageKey {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t level = 0;

    friend bool operator==(const VirtualShadowPageKey&, const VirtualShadowPageKey&) = default;
};

// The mixing step of the page and caster keys, unsigned 64-bit with wrap.
std::uint64_t VirtualShadowKeyMix(std::uint64_t v);

struct VirtualShadowPageKeyHash {
    std::size_t operator()(const VirtualShadowPageKey& key) const;
};

// The 64 page positions (px, py) of a level grid by ring around page (4, 4), then row, then column.
extern const std::array<std::array<std::uint8_t, 2>, 64> kCenterFirstPages;

}  // namespace Fast::Renderer3ds
