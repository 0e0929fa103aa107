#pragma once

// The currency, dungeon key and ammunition counts of the top-screen HUD, drawn from a number-glyph
// sheet next to the touch-button cluster.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Styles below 4 draw two digits, 4 and above three; larger values show their last digits.
void AppendTopScreenCounterDigits(std::uint32_t descriptor, std::uint32_t value, std::uint8_t style, float x, float y,
                                  float scale, const tavro::ui::UiTextureIdentity& texture,
                                  std::vector<tavro::ui::UiPrimitive>& out);

bool AppendTopScreenNativeCounters(NativeA32Memory& memory, const std::array<float, 4>& press_offsets,
                                   const tavro::ui::UiTextureIdentity& texture,
                                   std::vector<tavro::ui::UiPrimitive>& out, std::string* message,
                                   const TopScreenUiConfig* config, const TopScreenExtendedInputFrame* frame);

}  // namespace TavroNativeGame
