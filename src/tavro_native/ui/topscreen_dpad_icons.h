#pragma once

// The four small action icons beside the HUD's D-pad, with the save-record values that decide which
// item each action shows.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tavro_native/ui/topscreen_touch_labels.h"
#include "tavro_native/ui/topscreen_ui_config.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenDpadPresentationState {
    bool isChild = false;
    std::uint16_t ownedEquipment = 0;
    std::uint16_t currentEquipment = 0;
    std::uint8_t zrItem = 255;
    std::uint8_t zlItem = 255;
    std::uint8_t velluna = 255;  // item 7 when owned, else 8 when owned, else 255
    bool ownsItem14 = false;
    bool ownsItem6 = false;
    float itemZrAlpha = 1.0f;
    float itemZlAlpha = 1.0f;
    float vellunaAlpha = 1.0f;
    float otherAlpha = 1.0f;
};

// False when the output is null or any value cannot be read.
bool ReadTopScreenDpadPresentationState(NativeA32Memory& memory, TopScreenDpadPresentationState* out);

// Bit 8 set when the action shows an item; the item id in the low byte.
std::uint16_t ResolveTopScreenDpadItem(TopScreenDpadAction action, const TopScreenDpadPresentationState& state);

std::size_t AppendTopScreenDpadPresentation(const TopScreenUiConfig& config, const TopScreenDpadPresentationState& state,
                                            const TopScreenAuxiliaryTouchInputs& inputs, float alpha,
                                            const tavro::ui::UiTextureIdentity& items,
                                            const tavro::ui::UiTextureIdentity& aux,
                                            std::vector<tavro::ui::UiPrimitive>& out);

}  // namespace TavroNativeGame
