#pragma once

// The user's HUD size and offsets applied to the gathered HUD primitives, the final clip to the
// top-screen canvas, and the title's timer counter moved to match the scaled HUD.

#include <array>
#include <span>
#include <string>

#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/topscreen_vec3.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenButtonGroupPlacement {
    float scale = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
};

TopScreenButtonGroupPlacement ResolveTopScreenButtonGroupPlacement(const TopScreenUiConfig& config);
void ApplyTopScreenHudScale(std::span<tavro::ui::UiPrimitive> primitives, const TopScreenUiConfig& config);
// Clips every primitive to the 400 x 240 canvas, trimming its uv with it.
void ApplyTopScreenGameplayCanvas(std::span<tavro::ui::UiPrimitive> primitives);

// True when the quad lay low enough to be moved.
bool RelocateTopScreenTimerQuad(std::array<TopScreenVec3, 4>& quad, float scale);
bool ApplyTopScreenTimerCounterLayout(NativeA32Memory& memory, float scale, std::string* error = nullptr);

}  // namespace TavroNativeGame
