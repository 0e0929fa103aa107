/*
 * Turns a HUD content snapshot into heart primitives and magic content into four meter quads,
 * appended to the caller's vector. Hearts take one call; the meter takes two, a geometry build
 * that decides visibility and an append that turns the result into primitives. An unknown health,
 * capacity or magic value suppresses the part that needs it, while an unknown visibility mode or
 * heart style leaves the plain hearts drawn.
 */
#include "tavro_native/ui/topscreen_hud_health.h"

#include <algorithm>

#include "tavro_native/ui/topscreen_hud_primitive.h"

namespace TavroNativeGame {

namespace {

using tavro::ui::kUiContentKnown;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

template <typename T>
bool Known(const tavro::ui::UiContentValue<T>& value) {
    return value.status == kUiContentKnown;
}

// Outset of the beating heart, stepping every two frames up to 3 and back: frame 6 reads index 3
// and gives 3.0. Frames from 14 on give 0, which also keeps the index inside the table.
float PulseSize(std::uint8_t beat_frame) {
    static constexpr float kPulse[7] = {0.75f, 1.5f, 2.25f, 3.0f, 2.25f, 1.5f, 0.75f};
    return beat_frame < 14 ? kPulse[beat_frame / 2] : 0.0f;
}

}  // namespace

std::size_t AppendTopScreenHealthPresentation(const tavro::ui::UiHudContentSnapshot& content,
                                              const UiTextureIdentity& texture, std::uint8_t beat_frame,
                                              std::vector<UiPrimitive>& out) {
    if (texture.semantic.empty() || !Known(content.health) || !Known(content.healthCapacity)) return 0;
    if (Known(content.hudVisibilityMode)) {
        const std::uint16_t mode = content.hudVisibilityMode.value;
        if (mode == 1 || mode == 2 || mode == 52) return 0;
    }
    const int health = static_cast<std::int16_t>(content.health.value);
    // A heart is 16 units and a part heart rounds up: capacity 48 gives 3, 49 gives 4. The cap of
    // 20 fills two rows of ten.
    const int hearts = std::min(20, (static_cast<int>(content.healthCapacity.value) + 15) / 16);
    if (hearts == 0) return 0;
    const float styleOffset = Known(content.doubleDefense) && content.doubleDefense.value == 1 ? 80.0f : 0.0f;
    const float pulse = health <= 0 ? 0.0f : PulseSize(beat_frame);
    // Index of the last heart that holds any health: 40 gives 55 / 16 - 1 = 2, the third heart.
    const int pulsing = health <= 0 ? 0 : (health + 15) / 16 - 1;
    static constexpr float kLevelV[5] = {80.0f, 96.0f, 112.0f, 128.0f, 144.0f};

    int remaining = std::max(health, 0);
    for (int i = 0; i < hearts; ++i) {
        const float x = 8.0f + 12.0f * static_cast<float>(i % 10);
        const float y = 6.0f + 9.75f * static_cast<float>(i / 10);
        // Quarter steps of what is left for this heart: with health 40 the third heart sees 8 and
        // gets level 2; 13 or more shows as full.
        const int level = remaining == 0 ? 0 : remaining < 5 ? 1 : remaining < 9 ? 2 : remaining < 13 ? 3 : 4;
        remaining = std::max(remaining - 16, 0);
        // Moving the corner by o and growing the size by 2 * o keeps the heart centred while it
        // beats.
        const float o = i == pulsing ? pulse : 0.0f;
        out.push_back(topscreen_hud::HudPrimitive(texture, 1, 0, static_cast<std::uint32_t>(i) + 4, 10,
                                                  {x - o, y - o, 9.0f + 2.0f * o, 9.0f + 2.0f * o},
                                                  {240.0f, kLevelV[level] - styleOffset, 12.0f, 12.0f}));
    }
    return static_cast<std::size_t>(hearts);
}

TopScreenMagicMeterGeometry BuildTopScreenMagicMeterGeometry(const tavro::ui::UiHudMagicContent& magic,
                                                             std::uint16_t health_capacity) {
    TopScreenMagicMeterGeometry g;
    if (!Known(magic.magic) || !Known(magic.magicAcquired) || !Known(magic.doubleMagic) ||
        magic.magicAcquired.value == 0) {
        return g;
    }
    g.visible = true;
    const bool doubled = magic.doubleMagic.value != 0;
    // Capacity 160 is ten hearts, one row; above it the meter drops by 9.75, the pitch of a heart
    // row.
    const float y = health_capacity <= 160 ? 15.75f : 25.5f;
    const float amount = static_cast<float>(static_cast<std::int8_t>(magic.magic.value));
    // A full meter is 48 units over 58.5 pixels, or 96 over 120 when doubled, so 24 undoubled
    // units fill 29.25.
    const float fill = doubled ? amount / 96.0f * 120.0f : amount / 48.0f * 58.5f;
    g.positions = {{{5.0f, y}, {11.0f, y}, {doubled ? 122.0f : 60.5f, y}, {6.5f, y + 1.5f}}};
    g.sizes = {{{6.0f, 6.0f}, {doubled ? 111.0f : 49.5f, 6.0f}, {6.0f, 6.0f}, {fill, 3.0f}}};
    g.texel_origins = {{{136.0f, 120.0f}, {142.0f, 120.0f}, {143.0f, 120.0f}, {153.0f, 120.0f}}};
    // The negative width of the third quad mirrors the end cap's texels for the right end.
    g.texel_sizes = {{{8.0f, 8.0f}, {1.0f, 8.0f}, {-8.0f, 8.0f}, {6.0f, 4.0f}}};
    return g;
}

std::size_t AppendTopScreenMagicMeterPresentation(const TopScreenMagicMeterGeometry& g,
                                                  const UiTextureIdentity& texture, std::vector<UiPrimitive>& out) {
    if (!g.visible || texture.semantic.empty()) return 0;
    for (std::uint32_t q = 0; q < 4; ++q) {
        out.push_back(topscreen_hud::HudPrimitive(
            texture, q == 3 ? 3 : 2, 0, q, 11, {g.positions[q][0], g.positions[q][1], g.sizes[q][0], g.sizes[q][1]},
            {g.texel_origins[q][0], g.texel_origins[q][1], g.texel_sizes[q][0], g.texel_sizes[q][1]}));
    }
    return 4;
}

}  // namespace TavroNativeGame
