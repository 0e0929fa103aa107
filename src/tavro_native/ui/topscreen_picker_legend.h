#pragma once

// Legend text in the picker glyph font (with button icons inside the text), the gear view-model
// legend and the view-model controls panel.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tavro_native/ui/topscreen_items_hint.h"
#include "tavro_native/ui/ui_model.h"

namespace TavroNativeGame {

struct TopScreenPickerGlyph {
    char code = 0;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;  // aux-atlas pixels
    float bearingY = 0.0f, bearingX = 0.0f, advance = 0.0f;
};

struct TopScreenLegendButton {
    char code = 0;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

std::span<const TopScreenPickerGlyph> TopScreenPickerGlyphs();
std::span<const TopScreenLegendButton> TopScreenLegendButtons();

// Character codes 14, 15, 21 and 22 stand for button icons.
inline constexpr char kLegendButtonA = 14;
inline constexpr char kLegendButtonB = 15;
inline constexpr char kLegendButtonX = 21;
inline constexpr char kLegendButtonY = 22;

struct TopScreenLegendStyle {
    float scale = 1.0f;
    std::uint32_t owner = 0;
    std::uint32_t layer = 0;
    float alpha = 1.0f;
    float offsetX = 0.0f;  // added to every destination x
};

// The advance of the text at the scale; characters without a glyph count nothing.
float TopScreenLegendWidth(std::string_view text, float scale);
// Appends the text's quads starting at (x, y); returns how many.
std::size_t AppendTopScreenLegend(std::string_view text, float x, float y, const TopScreenLegendStyle& style,
                                  const tavro::ui::UiTextureIdentity& aux, std::vector<tavro::ui::UiPrimitive>& out);

std::size_t AppendTopScreenGearViewModelLegendPresentation(const TopScreenItemsHintCursorBounds& bounds,
                                                           std::uint32_t holdFrames, std::uint32_t frameCounter,
                                                           const tavro::ui::UiTextureIdentity& aux,
                                                           std::vector<tavro::ui::UiPrimitive>& out);
// The full text of the controls panel and its scale after fitting into 360 units.
std::string_view TopScreenViewModelControlsText();
float TopScreenViewModelControlsScale();
std::size_t AppendTopScreenViewModelControlsPresentation(const tavro::ui::UiTextureIdentity& aux,
                                                         std::vector<tavro::ui::UiPrimitive>& out);

// The nine pieces of a panel from the aux atlas: corners of `corner` x the row heights.
void AppendTopScreenNinePiece(float left, float width, const float (&rowY)[3], const float (&rowH)[3], float corner,
                              tavro::ui::UiPrimitive prototype, std::uint32_t firstElement,
                              std::vector<tavro::ui::UiPrimitive>& out);

}  // namespace TavroNativeGame
