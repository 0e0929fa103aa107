#pragma once

// Decorations the top-screen HUD draws around pause pages and file select: the two pause-page edge
// strips, the L and R tab hints and the file-select strip.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenPauseEdgeGeometry {
    std::array<std::array<float, 2>, 2> positions{};  // strip 0 (right), strip 1 (left), on a 320-wide page
    std::array<std::array<float, 2>, 2> sizes{};
    std::array<std::array<float, 2>, 2> texel_origins{};
    std::array<std::array<float, 2>, 2> texel_sizes{};
    float fade = 0.0f;
};

struct TopScreenTabHintInputs {
    bool visible = false;
    bool l_held = false;
    bool r_held = false;
};

struct TopScreenFileSelectStripGeometry {
    bool active = false;
    bool visible = false;
    tavro::ui::UiRect destination;
    tavro::ui::UiRect texels;
    tavro::ui::UiColor color;
};

TopScreenPauseEdgeGeometry BuildTopScreenPauseEdgeGeometry(bool context_present, std::uint8_t scene_mode,
                                                           std::uint32_t scene_sequence, std::uint8_t fade_byte,
                                                           int transition_frames, float progress, float alpha,
                                                           bool hide_right_strip, bool hide_both_strips);
std::size_t AppendTopScreenPauseEdgePresentation(const TopScreenPauseEdgeGeometry& geometry,
                                                 const tavro::ui::UiTextureIdentity& texture,
                                                 std::vector<tavro::ui::UiPrimitive>& out);

// False when a guest word cannot be read; the caller then draws no hints.
bool ReadTopScreenTabHintInputs(NativeA32Memory& memory, TopScreenTabHintInputs* out);
std::size_t AppendTopScreenTabHintPresentation(const TopScreenTabHintInputs& inputs,
                                               const tavro::ui::UiTextureIdentity& texture,
                                               std::vector<tavro::ui::UiPrimitive>& out);

bool ReadTopScreenFileSelectStripActive(NativeA32Memory& memory, bool* out, std::string* message = nullptr);
TopScreenFileSelectStripGeometry BuildTopScreenFileSelectStripGeometry(bool active);
std::size_t AppendTopScreenFileSelectStripPresentation(const TopScreenFileSelectStripGeometry& geometry,
                                                       const tavro::ui::UiTextureIdentity& texture,
                                                       std::vector<tavro::ui::UiPrimitive>& out);

}  // namespace TavroNativeGame
