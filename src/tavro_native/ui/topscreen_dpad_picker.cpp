/*
 * Draws the D-pad picker window from a state that it reads but does not change. The phase and its
 * frame count give one opening amount, which drives both the fade and the scale of everything in
 * the window. On top of the backdrop and frame come the four assigned icons, the action being
 * assigned and a button legend. The legend has to be laid out before the clear ring, because the
 * ring is centred on the button of the second legend entry.
 */
#include "tavro_native/ui/topscreen_dpad_picker.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "tavro_native/ui/topscreen_picker_legend.h"

namespace TavroNativeGame {
namespace {

using tavro::ui::UiPrimitive;
using tavro::ui::UiPrimitiveRole;
using tavro::ui::UiRect;
using tavro::ui::UiTextureIdentity;

constexpr auto kRoleBackdrop = UiPrimitiveRole::Backdrop;
constexpr auto kRoleHighlight = UiPrimitiveRole::Highlight;
constexpr auto kRoleIcon = static_cast<UiPrimitiveRole>(15);
// Offsets from the emblem's centre to the up, down, left and right slots, equal to those in cx and
// cy below, so a flying icon lands exactly on its slot.
constexpr std::array<float, 4> kFlyX{0.9f, 0.9f, -50.0f, 50.0f};
constexpr std::array<float, 4> kFlyY{-50.0f, 50.0f, 0.0f, 0.0f};

UiPrimitive Quad(const UiTextureIdentity& texture, UiPrimitiveRole role, std::uint32_t element, std::uint32_t layer,
                 UiRect destination, UiRect source, float alpha) {
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::Items;
    p.role = role;
    p.elementIndex = element;
    p.texture = texture;
    p.destination = destination;
    p.source = source;
    p.color = {1.0f, 1.0f, 1.0f, alpha};
    p.layer = layer;
    return p;
}

// Converts texels of the 512 by 256 auxiliary sheet to texture coordinates.
UiRect Aux(float x, float y, float w, float h) { return {x / 512.0f, y / 256.0f, w / 512.0f, h / 256.0f}; }

struct IconStyle {
    UiPrimitiveRole role = kRoleIcon;
    std::uint32_t layer = 33;
};

// One action icon of `size` centred at (cx, cy).
void AppendIcon(std::uint8_t kind, const TopScreenDpadPickerDrawState& draw, const UiTextureIdentity& items,
                const UiTextureIdentity& aux, float cx, float cy, float size, float alpha, std::uint32_t element,
                IconStyle style, std::vector<UiPrimitive>& out) {
    // Kind 0 is an empty direction, and the upper limit keeps the index inside the 14 entries of
    // draw.icon.
    if (kind == 0 || kind >= 14) return;
    const UiRect square{cx - size / 2.0f, cy - size / 2.0f, size, size};
    if (kind == 1) {
        // Keeps the 47 by 30 picture in proportion: a size of 28 gives a height of about 17.9,
        // still centred on cy.
        const float h = size * 30.0f / 47.0f;
        out.push_back(Quad(aux, style.role, element, style.layer, {cx - size / 2.0f, cy - h / 2.0f, size, h},
                           Aux(452, 73, 47, 30), alpha));
        return;
    }
    if (kind == 9) {
        out.push_back(Quad(items, style.role, element, style.layer, square,
                           {420.5f / 512.0f, 380.5f / 512.0f, 41.0f / 512.0f, 41.0f / 512.0f}, alpha));
        return;
    }
    const std::uint8_t id = draw.icon[kind];
    // The item sheet is a grid of 12 by 12 cells, so ids stop at 143. The default of 255 in
    // draw.icon therefore draws nothing.
    if (id >= 144) return;
    // Cells are 42 texels wide, and the half-texel inset keeps filtering from picking up the
    // neighbouring cell. Id 69 is column 9, row 5, so its source starts at (378.5, 210.5).
    out.push_back(Quad(items, style.role, element, style.layer, square,
                       {(static_cast<float>(id % 12) * 42.0f + 0.5f) / 512.0f,
                        (static_cast<float>(id / 12) * 42.0f + 0.5f) / 512.0f, 41.0f / 512.0f, 41.0f / 512.0f},
                       alpha));
    // These kinds carry an extra marker on layer 34. Adding 100 to the element keeps its number
    // clear of the icons' own.
    if (kind == 7 || kind == 8 || kind == 12 || kind == 13) {
        out.push_back(Quad(aux, kRoleIcon, element + 100, 34, square, Aux(320, 3, 40, 40), alpha));
    }
}

// Rises from 0 to half the period and falls back. With a period of 32, n of 8 gives 8, 16 gives 16
// and 24 gives 8. The period must not be 0.
float Triangle(std::uint32_t n, std::uint32_t period) {
    const std::uint32_t t = n % period;
    return static_cast<float>(t < period / 2 ? t : period - t);
}

}  // namespace

std::size_t AppendTopScreenDpadPickerPresentation(const TopScreenDpadPickerState& s,
                                                  const TopScreenDpadPickerDrawState& draw,
                                                  const UiTextureIdentity& items, const UiTextureIdentity& aux,
                                                  std::vector<UiPrimitive>& out,
                                                  TopScreenDpadPickerHoldCursor* cursorOut) {
    // Cleared before the early returns, so the caller does not keep a ring from an earlier frame
    // when nothing is drawn.
    if (cursorOut != nullptr) *cursorOut = {};
    if (s.phase < 1 || s.phase > 4 || items.semantic.empty() || aux.semantic.empty()) return 0;
    const float frames = static_cast<float>(s.frames);
    float e = 1.0f;
    // The divisors 8 and 6 match the lengths of the opening and closing phases in the frame step;
    // change them together. Opening frame 4 gives e = 0.5 and a scale f of 0.925.
    if (s.phase == 1) e = std::min(1.0f, frames / 8.0f);
    else if (s.phase == 4) e = 1.0f - frames / 6.0f;
    if (!(e > 0.0f)) return 0;
    const float f = 0.85f + 0.15f * e;
    const std::size_t start = out.size();

    out.push_back(Quad(aux, kRoleBackdrop, 0, 30, {0, 0, 400, 240}, Aux(402, 197, 16, 16), e));
    const float height = 172.0f * f;
    const float width = 156.0f * f;
    const float top = 120.0f - height / 2.0f;
    const float left = 200.0f - width / 2.0f;
    UiPrimitive window = Quad(aux, kRoleBackdrop, 0, 31, {}, {}, e);
    const float rowY[3] = {top, top + 6.0f, top + height - 6.0f};
    const float rowH[3] = {6.0f, height - 12.0f, 6.0f};
    AppendTopScreenNinePiece(left, width, rowY, rowH, 12.0f, window, 1, out);

    const float v = 120.0f - 10.0f * f;
    const float emblem = 58.0f * f;
    out.push_back(Quad(aux, kRoleHighlight, 10, 32, {200.0f - emblem / 2.0f, v - emblem / 2.0f, emblem, emblem},
                       Aux(385, 108, 29, 29), e));

    // Only 0-3 name a direction; anything else leaves the assigned action in the centre.
    const bool hasDirection = s.chosen >= 0 && s.chosen <= 3;
    // Falls back to 0 so that dir is a valid index even when no direction was chosen.
    const auto dir = static_cast<std::size_t>(hasDirection ? s.chosen : 0);
    const bool choosing = s.phase == 3 || (s.phase == 4 && hasDirection);
    // Progress of the 12-frame assignment. It stays at 1 while closing, which keeps the flown icon
    // fully faded out.
    const float a = s.phase == 3 ? std::min(1.0f, frames / 12.0f) : 1.0f;
    // Icons appear from frame 4 of opening and go after frame 3 of closing, so they are not drawn
    // in a window that is still faint.
    if (e >= 0.5f) {
        const std::array<float, 4> cx{200.0f + 0.9f * f, 200.0f + 0.9f * f, 200.0f - 50.0f * f, 200.0f + 50.0f * f};
        const std::array<float, 4> cy{v - 50.0f * f, v + 50.0f * f, v, v};
        for (std::size_t i = 0; i < 4; ++i) {
            float size = 28.0f * f;
            // The chosen slot swells and settles back: the factor is 1 at both ends and 1.25 at a
            // = 0.5, taking a size of 28 to 35.
            if (choosing && hasDirection && i == dir) size *= (1.0f - std::fabs(2.0f * a - 1.0f)) * 0.25f + 1.0f;
            AppendIcon(s.working[i], draw, items, aux, cx[i], cy[i], size, e, static_cast<std::uint32_t>(20 + i), {},
                       out);
        }
        if (choosing && hasDirection) {
            // Eases out: at a = 0.5 the icon has covered 0.75 of the way, at an alpha of 0.75. It
            // shrinks from 30 to 28, the size of the slot icons.
            const float j = 1.0f - (1.0f - a) * (1.0f - a);
            AppendIcon(s.source, draw, items, aux, 200.0f + kFlyX[dir] * f * j, v + kFlyY[dir] * f * j,
                       (30.0f - 2.0f * j) * f, 1.0f - a * a, 31, {}, out);
        } else {
            AppendIcon(s.source, draw, items, aux, 200.0f, v, 30.0f * f, e, 30, {}, out);
            if (e >= 1.0f) {
                // A second copy over the centre icon glows between 0.1 and 0.7 alpha, once every
                // 32 frames.
                const float pulse = 0.1f + 0.6f * Triangle(s.frameCounter, 32) / 16.0f;
                AppendIcon(s.source, draw, items, aux, 200.0f, v, 30.0f * f, pulse, 31, {kRoleHighlight, 35}, out);
            }
        }
    }

    // The legend row along the window's bottom edge, scaled to its inner width.
    static constexpr char kBack[] = {kLegendButtonX, ' ', 'B', 'a', 'c', 'k'};
    static constexpr char kClear[] = {kLegendButtonA, ' ', 'C', 'l', 'e', 'a', 'r', ' ', 'A', 'l', 'l',
                                      ' ', '(', 'H', 'o', 'l', 'd', ')'};
    static constexpr char kView[] = {kLegendButtonB, ' ', 'V', 'i', 'e', 'w', ' ', 'M', 'o', 'd', 'e', 'l'};
    std::vector<std::string_view> entries{{kBack, sizeof kBack}, {kClear, sizeof kClear}};
    if (draw.legend) entries.emplace_back(kView, sizeof kView);
    constexpr float kGap = 8.0f;
    float total = kGap * static_cast<float>(entries.size() - 1);
    for (const std::string_view entry : entries) total += TopScreenLegendWidth(entry, 0.75f);
    const float inner = width - 24.0f;
    // Shrinks the text when the row is too wide. At full size the inner width is 132, so a total
    // of 160 gives a scale of about 0.62.
    const float scale = total > inner ? 0.75f * inner / total : 0.75f;
    // Measured again because the row is centred on its real width at the final scale; the gaps
    // stay 8 pixels.
    total = kGap * static_cast<float>(entries.size() - 1);
    for (const std::string_view entry : entries) total += TopScreenLegendWidth(entry, scale);
    float x = 200.0f - total / 2.0f;
    const float y = top + height - 12.0f - 15.5f * 0.422836f * scale;
    std::uint32_t buttonElement = 40;
    std::uint32_t glyphElement = 50;
    float clearButtonX = 0.0f;
    float clearButtonY = 0.0f;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t first = out.size();
        AppendTopScreenLegend(entries[i], x, y, {scale, 0, 36, e, 0.0f}, aux, out);
        for (std::size_t k = first; k < out.size(); ++k) {
            // Relies on the legend helper emitting an entry's button first. Buttons are numbered
            // from 40 and the remaining glyphs from 50.
            out[k].elementIndex = k == first ? buttonElement++ : glyphElement++;
        }
        // Entry 1 is the clear entry, so reordering the entries would move the ring to another
        // button.
        if (i == 1 && first < out.size()) {
            const UiRect& b = out[first].destination;
            clearButtonX = b.x + b.width / 2.0f;
            clearButtonY = b.y + b.height / 2.0f;
        }
        x += TopScreenLegendWidth(entries[i], scale) + kGap;
    }

    // The first counted frame shows no ring. The frame step fires at 44 and resets the count, so
    // the fraction peaks at 43/45.
    if (s.phase == 2 && s.holdFrames > 1) {
        const TopScreenDpadPickerHoldCursor ring =
            BuildTopScreenDpadPickerHoldCursor(clearButtonX, clearButtonY, static_cast<float>(s.holdFrames) / 45.0f);
        if (cursorOut != nullptr) *cursorOut = ring;
        out.push_back(Quad(aux, kRoleHighlight, 90, 38, {clearButtonX - 6.5f, clearButtonY - 6.5f, 13.0f, 13.0f},
                           Aux(116, 89, 32, 32), e));
    }
    return out.size() - start;
}

}  // namespace TavroNativeGame
