/*
 * Builds textured quads for button legends, where one string mixes letters with button codes and
 * both are cut from the same texture. Measuring and appending walk the text with the same tables
 * and advances and must stay in step, since callers centre a legend by its measured width. Two
 * presentations use them: a pulsing hint near the cursor and a controls line on a nine-piece
 * panel. Quads go to the end of the caller's vector, and an empty `semantic` on the texture adds
 * none.
 */
#include "tavro_native/ui/topscreen_picker_legend.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace TavroNativeGame {
namespace {

using tavro::ui::UiPrimitive;

constexpr float kGlyphUnit = 0.422836f;

// These codes lie below the space character, so they cannot collide with a letter in the same
// string.
constexpr std::array<TopScreenLegendButton, 4> kLegendButtons{{
    {14, 116, 89, 32, 32},
    {15, 151, 89, 32, 32},
    {21, 81, 89, 32, 32},
    {22, 385, 108, 29, 29},
}};

// A character with no entry here or among the buttons takes no width and draws nothing, so new
// legend text needs its letters added. The space entry must stay, because the hint reads its
// advance directly.
constexpr std::array<TopScreenPickerGlyph, 27> kPickerGlyphs{{
    {'B', 350, 170, 21, 25, 3, -1, 19}, {'a', 143, 208, 20, 20, 8, -2, 16}, {'c', 25, 209, 19, 20, 8, -2, 16},
    {'k', 149, 180, 20, 25, 3, -2, 15}, {'C', 77, 124, 22, 26, 2, -2, 19},  {'l', 374, 197, 11, 25, 3, -2, 9},
    {'e', 326, 143, 20, 20, 8, -2, 16}, {'r', 220, 124, 16, 20, 8, -2, 12}, {' ', 0, 0, 0, 0, 0, 0, 10},
    {'A', 462, 139, 24, 25, 3, -3, 19}, {'(', 349, 108, 15, 31, 1, -2, 11}, {'H', 102, 152, 22, 25, 3, -1, 21},
    {'o', 296, 199, 21, 20, 8, -2, 17}, {'d', 486, 167, 20, 25, 3, -2, 17}, {')', 367, 108, 15, 31, 1, -3, 11},
    {'V', 300, 143, 23, 25, 3, -3, 19}, {'i', 441, 196, 11, 25, 3, -2, 8},  {'w', 224, 204, 26, 20, 8, -3, 21},
    {'M', 165, 124, 25, 25, 3, -1, 24}, {'Z', 250, 176, 21, 25, 3, -2, 18}, {'m', 195, 204, 26, 20, 8, -2, 23},
    {'I', 388, 197, 11, 25, 3, -1, 10}, {'n', 79, 153, 20, 20, 8, -2, 17}, {'O', 435, 140, 24, 25, 3, -2, 21},
    {'u', 97, 208, 20, 20, 8, -2, 17},  {'t', 320, 46, 16, 24, 4, -3, 11},  {'P', 296, 171, 21, 25, 3, -1, 18},
}};

const TopScreenLegendButton* FindButton(char code) {
    for (const TopScreenLegendButton& b : kLegendButtons) {
        if (b.code == code) return &b;
    }
    return nullptr;
}

const TopScreenPickerGlyph* FindGlyph(char code) {
    for (const TopScreenPickerGlyph& g : kPickerGlyphs) {
        if (g.code == code) return &g;
    }
    return nullptr;
}

float ButtonHeight(float d) { return d * 19.0f * 1.55f; }

// Has no terminating zero, so `sizeof` is the exact text length and the view made from it must
// carry that length.
constexpr char kControlsText[] = {kLegendButtonA, ' ', 'Z', 'o', 'o', 'm', ' ', 'I', 'n', ' ', ' ', ' ',
                                  kLegendButtonB, ' ', 'Z', 'o', 'o', 'm', ' ', 'O', 'u', 't', ' ', ' ', ' ',
                                  kLegendButtonY, ' ', 'P', 'a', 'n', ' ', ' ', ' ',
                                  kLegendButtonX, ' ', 'B', 'a', 'c', 'k'};
static_assert(sizeof kControlsText == 39);

constexpr char kViewModelButton[] = {kLegendButtonA};

UiPrimitive PanelPrototype(const tavro::ui::UiTextureIdentity& aux, std::uint32_t owner, std::uint32_t layer,
                           float alpha) {
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::Items;
    p.role = tavro::ui::UiPrimitiveRole::Backdrop;
    p.ownerGuestAddress = owner;
    p.texture = aux;
    p.color = {1.0f, 1.0f, 1.0f, alpha};
    p.layer = layer;
    return p;
}

}  // namespace

std::span<const TopScreenPickerGlyph> TopScreenPickerGlyphs() { return kPickerGlyphs; }
std::span<const TopScreenLegendButton> TopScreenLegendButtons() { return kLegendButtons; }

float TopScreenLegendWidth(std::string_view text, float scale) {
    const float d = scale * kGlyphUnit;
    float width = 0.0f;
    for (const char c : text) {
        if (const TopScreenLegendButton* b = FindButton(c)) {
            // A button is scaled to the line's button height with its aspect kept, plus 2 pixels
            // that do not scale. At scale 0.75, d is about 0.317, so a 32 by 32 button is about
            // 9.34 high and advances about 11.34.
            width += b->w * ButtonHeight(d) / b->h + 2.0f;
        } else if (const TopScreenPickerGlyph* g = FindGlyph(c)) {
            width += g->advance * d;
        }
    }
    return width;
}

std::size_t AppendTopScreenLegend(std::string_view text, float x, float y, const TopScreenLegendStyle& style,
                                  const tavro::ui::UiTextureIdentity& aux, std::vector<UiPrimitive>& out) {
    if (aux.semantic.empty()) return 0;
    const float d = style.scale * kGlyphUnit;
    const std::size_t start = out.size();
    const auto push = [&](tavro::ui::UiRect destination, float sx, float sy, float sw, float sh) {
        UiPrimitive p;
        p.subsystem = tavro::ui::UiSubsystem::Items;
        p.role = static_cast<tavro::ui::UiPrimitiveRole>(19);
        // Numbered by position in the whole vector, not within this legend, so quads already there
        // shift the index.
        p.elementIndex = static_cast<std::uint32_t>(out.size());
        p.ownerGuestAddress = style.owner;
        p.texture = aux;
        // The offset enters only here; x must come without it, which is why the hint subtracts
        // `offsetX` from the centre first.
        destination.x += style.offsetX;
        p.destination = destination;
        p.source = {sx / 512.0f, sy / 256.0f, sw / 512.0f, sh / 256.0f};
        p.color = {1.0f, 1.0f, 1.0f, style.alpha};
        p.layer = style.layer;
        out.push_back(std::move(p));
    };
    for (const char c : text) {
        if (const TopScreenLegendButton* b = FindButton(c)) {
            const float h = ButtonHeight(d);
            const float w = b->w * h / b->h;
            // Centred vertically on y + 2 + 15.5 * d, with one of the 2 spare pixels on the left.
            push({x + 1.0f, y + 2.0f + 15.5f * d - h / 2.0f, w, h}, b->x, b->y, b->w, b->h);
            x += w + 2.0f;
        } else if (const TopScreenPickerGlyph* g = FindGlyph(c)) {
            // A space has zero width, so it adds no quad but still advances.
            if (g->w > 0.0f) push({x + g->bearingX * d, y + 2.0f + g->bearingY * d, g->w * d, g->h * d}, g->x, g->y,
                                  g->w, g->h);
            x += g->advance * d;
        }
    }
    return out.size() - start;
}

std::size_t AppendTopScreenGearViewModelLegendPresentation(const TopScreenItemsHintCursorBounds& b,
                                                           std::uint32_t holdFrames, std::uint32_t frameCounter,
                                                           const tavro::ui::UiTextureIdentity& aux,
                                                           std::vector<UiPrimitive>& out) {
    if (holdFrames == 0 || !b.valid || !std::isfinite(b.centerX) || !std::isfinite(b.maxY)) return 0;
    constexpr float kScale = 0.62f;
    constexpr float kButtonSpan = 12.584642f;
    const float space = FindGlyph(' ')->advance * kScale * kGlyphUnit;
    const float m = kButtonSpan + space + TopScreenLegendWidth("View Model", kScale);
    // Centres button, space and text on the cursor, then keeps them between 2 and 318. The row is
    // about 56.4 wide, so a centre of 310 with no offset gives x = 281.8, which would end past 318
    // and is pulled back to 261.6.
    float x = std::max(2.0f, b.centerX - b.offsetX - m / 2.0f);
    if (x + m > 318.0f) x = 318.0f - m;
    float alpha = 0.73f + 0.27f * TopScreenHintPulse(frameCounter);
    // Fades in over the first 12 held frames: at 6 the alpha is halved.
    if (holdFrames < 12) alpha *= static_cast<float>(holdFrames) / 12.0f;
    const TopScreenLegendStyle style{kScale, 0x005E9A58, 15, alpha, b.offsetX};
    std::size_t n = AppendTopScreenLegend({kViewModelButton, 1}, x, b.maxY + 1.4291358f, style, aux, out);
    n += AppendTopScreenLegend("View Model", x + kButtonSpan + space, b.maxY + 2.9365458f, style, aux, out);
    return n;
}

std::string_view TopScreenViewModelControlsText() { return {kControlsText, sizeof kControlsText}; }

// A measured width of 400 would give 0.75 * 360 / 400 = 0.675; up to 360 the scale stays at 0.75.
float TopScreenViewModelControlsScale() {
    const float width = TopScreenLegendWidth(TopScreenViewModelControlsText(), 0.75f);
    return width > 360.0f ? 0.75f * 360.0f / width : 0.75f;
}

// The corner columns keep the caller's size while the one-texel middle strip stretches between
// them. `width` must be at least twice `corner`, or the middle column turns negative. Elements are
// numbered row by row, from `firstElement` to `firstElement` + 8.
void AppendTopScreenNinePiece(float left, float width, const float (&rowY)[3], const float (&rowH)[3], float corner,
                              UiPrimitive prototype, std::uint32_t firstElement, std::vector<UiPrimitive>& out) {
    static constexpr float kSourceX[3] = {375.0f, 387.0f, 491.0f};
    static constexpr float kSourceW[3] = {12.0f, 1.0f, 12.0f};
    static constexpr float kSourceY[3] = {38.0f, 44.0f, 64.0f};
    static constexpr float kSourceH[3] = {6.0f, 1.0f, 6.0f};
    const float columnX[3] = {left, left + corner, left + width - corner};
    const float columnW[3] = {corner, width - 2.0f * corner, corner};
    std::uint32_t element = firstElement;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            UiPrimitive p = prototype;
            p.elementIndex = element++;
            p.destination = {columnX[c], rowY[r], columnW[c], rowH[r]};
            p.source = {kSourceX[c] / 512.0f, kSourceY[r] / 256.0f, kSourceW[c] / 512.0f, kSourceH[r] / 256.0f};
            out.push_back(std::move(p));
        }
    }
}

std::size_t AppendTopScreenViewModelControlsPresentation(const tavro::ui::UiTextureIdentity& aux,
                                                         std::vector<UiPrimitive>& out) {
    if (aux.semantic.empty()) return 0;
    const std::size_t start = out.size();
    const float scale = TopScreenViewModelControlsScale();
    const float textWidth = TopScreenLegendWidth(TopScreenViewModelControlsText(), scale);
    const float panelWidth = textWidth + 32.0f;
    const float rowY[3] = {210.0f, 216.0f, 228.0f};
    const float rowH[3] = {6.0f, 12.0f, 6.0f};
    // Panel and text are both centred on x = 160 + 40 = 200, with 16 pixels of padding on each
    // side. Capping the corner at half the width keeps the middle column from going negative.
    AppendTopScreenNinePiece(160.0f - panelWidth / 2.0f + 40.0f, panelWidth, rowY, rowH,
                             std::min(12.0f, panelWidth / 2.0f), PanelPrototype(aux, 0x005E9C3C, 31, 1.0f), 0, out);
    const TopScreenLegendStyle style{scale, 0x005E9C3C, 36, 1.0f, 0.0f};
    // The panel spans y 210 to 234, so 222 is its middle; subtracting the 15.5 * d + 2 that the
    // legend adds puts the button centres there.
    AppendTopScreenLegend(TopScreenViewModelControlsText(), 160.0f - textWidth / 2.0f + 40.0f,
                          222.0f - (15.5f * kGlyphUnit * scale + 2.0f), style, aux, out);
    return out.size() - start;
}

}  // namespace TavroNativeGame
