#pragma once

// Hearts and the magic meter of the top-screen gameplay HUD.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tavro_native/ui/ui_hud_content.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

struct TopScreenMagicMeterGeometry {
    bool visible = false;
    std::array<std::array<float, 2>, 4> positions{};
    std::array<std::array<float, 2>, 4> sizes{};
    std::array<std::array<float, 2>, 4> texel_origins{};
    std::array<std::array<float, 2>, 4> texel_sizes{};
};

// Up to 20 hearts from the captured health; `beat_frame` is the low byte of the title's heart beat.
std::size_t AppendTopScreenHealthPresentation(const tavro::ui::UiHudContentSnapshot& content,
                                              const tavro::ui::UiTextureIdentity& texture, std::uint8_t beat_frame,
                                              std::vector<tavro::ui::UiPrimitive>& out);

TopScreenMagicMeterGeometry BuildTopScreenMagicMeterGeometry(const tavro::ui::UiHudMagicContent& magic,
                                                             std::uint16_t health_capacity);
std::size_t AppendTopScreenMagicMeterPresentation(const TopScreenMagicMeterGeometry& geometry,
                                                  const tavro::ui::UiTextureIdentity& texture,
                                                  std::vector<tavro::ui::UiPrimitive>& out);

}  // namespace TavroNativeGame
