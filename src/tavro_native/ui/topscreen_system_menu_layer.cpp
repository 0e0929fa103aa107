/*
 * Follows guest pointers to the System menu layer's quads, measures each from its positions and
 * writes a zero alpha to the corners of the large ones. A null owner, renderer or stream, or a
 * count outside 1 to 255, is a success that changes nothing; a failed read or write returns false
 * with a message. Quads are handled one at a time, so a failure midway leaves earlier ones
 * transparent while the quad counts in the stats stay zero.
 */
#include "tavro_native/ui/topscreen_system_menu_layer.h"

#include <algorithm>
#include <array>
#include <bit>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::ReadAt;

constexpr std::uint32_t kSystemTab = 0x50A530;
constexpr std::uint32_t kLayerRenderer = 0x50A510;

// A NaN span counts as larger than any limit, also one of infinite coordinates (inf - inf).
bool Wider(const float* values, float limit) {
    // The min and max searches compare with <, which is false for NaN and could miss one, so it is
    // looked for first.
    if (std::any_of(values, values + 4, [](float v) { return v != v; })) return true;
    const float span = *std::max_element(values, values + 4) - *std::min_element(values, values + 4);
    return !(span <= limit);
}

}  // namespace

bool ApplyTopScreenSystemMenuLayerSuppression(NativeA32Memory& memory, TopScreenSystemMenuLayerStats* stats,
                                              std::string* error) {
    TopScreenSystemMenuLayerStats local;
    TopScreenSystemMenuLayerStats& s = stats != nullptr ? *stats : local;
    s = {};
    std::uint32_t tab = 0;
    if (!memory.Read32(kSystemTab, &tab)) return Fail(error, "cannot read TopScreen system-menu owner");
    if (tab == 0) return true;
    s.owner_present = true;
    std::uint32_t renderer = 0;
    if (!memory.Read32(kLayerRenderer, &renderer)) return Fail(error, "cannot read TopScreen system-menu layer renderer");
    if (renderer == 0) return true;
    std::uint32_t count = 0, positions = 0, colors = 0;
    if (!ReadAt(memory, renderer, 0, &count) || !ReadAt(memory, renderer, 12, &positions) ||
        !ReadAt(memory, renderer, 24, &colors)) {
        return Fail(error, "cannot read TopScreen system-menu layer streams");
    }
    s.renderer = renderer;
    if (count < 1 || count > 255 || positions == 0 || colors == 0) return true;
    std::uint32_t suppressed = 0;
    for (std::uint32_t q = 0; q < count; ++q) {
        float xs[4], ys[4];
        for (std::uint32_t v = 0; v < 4; ++v) {
            // A quad has 48 bytes of positions, 12 for each vertex: quad 2's vertex 1 has its x at
            // 96 + 12 = 108 and its y at 112.
            if (!topscreen_hud::ReadFloatAt(memory, positions, 48ull * q + 12 * v, &xs[v]) ||
                !topscreen_hud::ReadFloatAt(memory, positions, 48ull * q + 12 * v + 4, &ys[v])) {
                return Fail(error, "cannot read TopScreen system-menu layer quad");
            }
        }
        // Both spans must exceed their limits: a 400 by 20 strip is kept, and so is a panel
        // exactly 130 wide.
        if (!Wider(xs, 130.0f) || !Wider(ys, 80.0f)) continue;
        constexpr std::array<float, 4> kClear{1.0f, 1.0f, 1.0f, 0.0f};
        const auto bytes = std::bit_cast<std::array<std::uint8_t, 16>>(kClear);
        for (std::uint32_t v = 0; v < 4; ++v) {
            std::uint32_t address = 0;
            if (!topscreen_hud::GuestOffset(colors, 64ull * q + 16 * v, &address) || !memory.WriteBytes(address, bytes)) {
                return Fail(error, "cannot write TopScreen system-menu layer color");
            }
        }
        ++suppressed;
    }
    s.quads = count;
    s.suppressed = suppressed;
    return true;
}

}  // namespace TavroNativeGame
