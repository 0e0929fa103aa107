#pragma once

// Copies of the title's item button quads moved onto the touch-button cluster, the Quest page's
// B-button copies, and the nested-owner test that dims the D-pad group.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/ui/topscreen_hud_inputs.h"
#include "tavro_native/ui/topscreen_touch_cluster.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Whether the player (if any) of a gameplay scene has a nested owner; false when a guest read fails.
bool ReadTopScreenPlayerNestedOwner(NativeA32Memory& memory, bool* nested);

// The slot (0 to 5) whose region holds the centre, or -1 for none; the first matching slot wins.
int ClassifyTopScreenItemIconSlot(float centre_x, float centre_y);

bool AppendTopScreenNativeItemIconCopies(NativeA32Memory& memory, const std::array<float, 4>& press_offsets,
                                         float visibility, const tavro::ui::UiTextureIdentity& texture,
                                         std::vector<tavro::ui::UiPrimitive>& out, std::string* message,
                                         bool include_slot4, TopScreenNativeItemOpacity* opacity);

std::size_t AppendTopScreenQuestBButtonCopiesPresentation(std::span<const TopScreenQuestCopiedQuad> quads,
                                                          const tavro::ui::UiTextureIdentity& first_texture,
                                                          const tavro::ui::UiTextureIdentity& second_texture,
                                                          std::vector<tavro::ui::UiPrimitive>& out);

}  // namespace TavroNativeGame
