#pragma once

// The labels on touch-cluster buttons 2 and 3, the five auxiliary touch icons with the guest inputs
// that choose them, and the view alpha the session eases each frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

// One picture: texels in the 512 x 256 top-screen atlas.
struct TopScreenPictureEntry {
    bool visible = false;
    tavro::ui::UiRect destination;
    tavro::ui::UiRect texels;
    tavro::ui::UiColor color;
};

struct TopScreenTouchLabelsGeometry {
    std::array<TopScreenPictureEntry, 2> entries{};
};

struct TopScreenAuxiliaryTouchGeometry {
    std::array<TopScreenPictureEntry, 5> entries{};
};

struct TopScreenAuxiliaryTouchInputs {
    bool context_present = false;
    std::uint8_t scene_mode = 0;
    std::uint8_t scene_variant = 0;
    std::uint16_t player_hud_mode = 0;  // read only in scene mode 3, variant 2
    std::uint32_t word_50afa4 = 0;
    bool view_variant = false;
    std::uint32_t touch_button_state = 0;
    bool nested_owner = false;
    bool copies_enabled = false;  // the u32 at 0x4FC688 is not 0
    bool copies_visible = false;  // filled by the caller from the touch copy state
};

TopScreenTouchLabelsGeometry BuildTopScreenTouchLabelsGeometry(const std::array<float, 4>& press_offsets,
                                                               float visibility, TopScreenHudLayout layout);
std::size_t AppendTopScreenTouchLabelsPresentation(const TopScreenTouchLabelsGeometry& geometry,
                                                   const tavro::ui::UiTextureIdentity& texture,
                                                   std::vector<tavro::ui::UiPrimitive>& out);

bool ReadTopScreenAuxiliaryTouchInputs(NativeA32Memory& memory, TopScreenAuxiliaryTouchInputs* out,
                                       std::string* message = nullptr);
TopScreenAuxiliaryTouchGeometry BuildTopScreenAuxiliaryTouchGeometry(const TopScreenAuxiliaryTouchInputs& inputs,
                                                                     const std::array<float, 4>& press_offsets,
                                                                     float visibility, TopScreenHudLayout layout);
std::size_t AppendTopScreenAuxiliaryTouchPresentation(const TopScreenAuxiliaryTouchGeometry& geometry,
                                                      const tavro::ui::UiTextureIdentity& texture,
                                                      std::vector<tavro::ui::UiPrimitive>& out);

// Eases `alpha` a fifth of the way to its target; false (alpha unchanged) when a read fails.
bool AdvanceTopScreenViewAlpha(NativeA32Memory& memory, float* alpha);

}  // namespace TavroNativeGame
