/*
 * Gives page keys their hash and lists a level grid's pages from the centre outward. The list is
 * built by a constexpr function.
 */
#include "fast/pica/virtual_shadow_page_key.h"

#include <algorithm>

namespace Fast::Renderer3ds {
namespace {

// The ring is the larger of the column and row distances from (4, 4). Page (7, 7) is in ring 3,
// while (0, 7) is in ring 4, so ring 4 holds just row 0 and column 0. The rings add 1 + 8 + 16 +
// 24 + 15 = 64 pages and fill the array exactly.
constexpr std::array<std::array<std::uint8_t, 2>, 64> CenterFirst() {
    std::array<std::array<std::uint8_t, 2>, 64> pages{};
    std::size_t next = 0;
    for (int ring = 0; ring <= 4; ++ring) {
        for (int py = 0; py < 8; ++py) {
            for (int px = 0; px < 8; ++px) {
                const int dx = px > 4 ? px - 4 : 4 - px;
                const int dy = py > 4 ? py - 4 : 4 - py;
                if ((dx > dy ? dx : dy) == ring) {
                    pages[next++] = {static_cast<std::uint8_t>(px), static_cast<std::uint8_t>(py)};
                }
            }
        }
    }
    return pages;
}

}  // namespace

const std::array<std::array<std::uint8_t, 2>, 64> kCenterFirstPages = CenterFirst();

// Zero mixes to zero, so a caller that needs zero to count must offset it first.
std::uint64_t VirtualShadowKeyMix(std::uint64_t v) {
    std::uint64_t z = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ull;
    z ^= z >> 27;
    return z * 0x94d049bb133111ebull;
}

std::size_t VirtualShadowPageKeyHash::operator()(const VirtualShadowPageKey& key) const {
    const std::uint64_t x = static_cast<std::uint32_t>(key.x);
    // The three mixes are joined by XOR, so equal inputs would cancel. Doubling y makes page (3,
    // 3) mix 3 and 6.
    const std::uint64_t y2 = static_cast<std::uint64_t>(2 * static_cast<std::int64_t>(key.y));
    // The added 1 keeps level 0 from mixing to zero.
    const std::uint64_t level = static_cast<std::uint32_t>(key.level + 1u);
    const std::uint64_t h = VirtualShadowKeyMix(x) ^ VirtualShadowKeyMix(y2) ^ VirtualShadowKeyMix(level);
    return static_cast<std::size_t>(h ^ (h >> 31));
}

}  // namespace Fast::Renderer3ds
