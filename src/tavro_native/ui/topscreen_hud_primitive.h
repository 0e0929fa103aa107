/*
 * Builds a gameplay HUD primitive from a pixel destination and a texel rectangle, converting the
 * texels to normalised coordinates of a 512 x 256 atlas.
 */
#pragma once

// The primitive every top-screen HUD builder starts from.

#include <cstdint>

#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame::topscreen_hud {

inline constexpr float kAtlasWidth = 512.0f;
inline constexpr float kAtlasHeight = 256.0f;

// Texel x 240 becomes 240 / 512 = 0.46875. A negative texel width keeps its sign, so mirrored
// quads stay mirrored. Fields not set here, such as colour and visibility, keep the defaults of
// UiPrimitive.
inline tavro::ui::UiPrimitive HudPrimitive(const tavro::ui::UiTextureIdentity& texture, std::uint8_t role,
                                           std::uint32_t owner, std::uint32_t source_quad, std::uint32_t layer,
                                           tavro::ui::UiRect destination, tavro::ui::UiRect texels) {
    tavro::ui::UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
    p.role = static_cast<tavro::ui::UiPrimitiveRole>(role);
    p.ownerGuestAddress = owner;
    p.elementIndex = source_quad;
    p.texture = texture;
    p.destination = destination;
    p.source = {texels.x / kAtlasWidth, texels.y / kAtlasHeight, texels.width / kAtlasWidth,
                texels.height / kAtlasHeight};
    p.layer = layer;
    return p;
}

}  // namespace TavroNativeGame::topscreen_hud
