#pragma once

// The touch-button cluster of the top-screen HUD, its guest-driven press and fade state, the D-pad
// group alpha and the repair of the touch-quad renderer's quad 28.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenTouchClusterGeometry {
    std::array<std::array<float, 2>, 6> positions{};
    std::array<std::array<float, 2>, 6> sizes{};
    std::array<std::array<float, 2>, 6> texel_origins{};
    std::array<std::array<float, 2>, 6> texel_sizes{};
    std::array<float, 6> alphas{};
};

struct TopScreenTouchDynamicState {
    std::array<float, 4> press_offsets{};  // canvas units, touch-cluster quads 0 to 3
    float visibility = 0.0f;                // 0 to 1
};

// Alphas measured from item icon quads.
struct TopScreenNativeItemOpacity {
    std::array<float, 3> alphas{};
};

TopScreenTouchClusterGeometry BuildTopScreenTouchClusterGeometry(const std::array<float, 4>& press_offsets,
                                                                 float visibility, TopScreenHudLayout layout);
std::size_t AppendTopScreenTouchClusterPresentation(const TopScreenTouchClusterGeometry& geometry,
                                                    const tavro::ui::UiTextureIdentity& texture,
                                                    std::vector<tavro::ui::UiPrimitive>& out);

bool ReadTopScreenTouchDynamicState(NativeA32Memory& memory, const TopScreenExtendedInputFrame& frame,
                                    TopScreenTouchDynamicState* out, std::string* message = nullptr);

float ResolveTopScreenDpadGroupAlpha(const TopScreenNativeItemOpacity& opacity, bool nested_owner);

// Snaps quad 28's four vertex rows to one of two fixed bands; the only writer of guest memory here.
bool ApplyTopScreenNativeTouchQuad28Layout(NativeA32Memory& memory, std::string* message = nullptr);

}  // namespace TavroNativeGame
