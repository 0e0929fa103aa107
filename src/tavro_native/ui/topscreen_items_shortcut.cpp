/*
 * Turns the shortcut column's state into layered icon primitives and builds the ring that fills
 * while a button is held. The column is drawn row by row: the stored order, once validated, picks
 * a kind for each row, and the kind picks the texture and atlas cell. The ring takes a separate
 * path: the state and the cursor bounds give a centre and a progress, these become at most 48
 * quads, and a last function appends one centre sprite when the cursor has quads. Nothing here
 * changes the state, so the frame step has to mirror its row fields into the overlay fields before
 * drawing.
 */
#include "tavro_native/ui/topscreen_items_shortcut.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TavroNativeGame {
namespace {

using tavro::ui::UiPrimitive;
using tavro::ui::UiPrimitiveRole;
using tavro::ui::UiRect;

constexpr auto kShortcutRoleHighlight = UiPrimitiveRole::Highlight;
constexpr auto kRoleShortcutIcon = static_cast<UiPrimitiveRole>(15);
// Indexed by entry number, not by displayed row. It holds the same values in the same order as
// kRowActions in the frame step; if the two differ, a row shows one entry and triggers another.
constexpr std::array<std::uint8_t, 4> kKinds{9, 1, 2, 8};
constexpr float kRingOuter = 12.133333f;
constexpr float kRingInner = 6.466667f;
constexpr float kSegment = 2.0f * std::numbers::pi_v<float> / 24.0f;

UiRect Atlas(float x, float y, float w, float h, float atlasW, float atlasH) {
    return {x / atlasW, y / atlasH, w / atlasW, h / atlasH};
}

UiPrimitive Icon(const tavro::ui::UiTextureIdentity& texture, std::uint32_t element, std::uint32_t layer, UiRect dest,
                 UiRect source, float alpha) {
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::Items;
    p.role = kRoleShortcutIcon;
    p.elementIndex = element;
    p.texture = texture;
    p.destination = dest;
    p.source = source;
    p.color = {1.0f, 1.0f, 1.0f, alpha};
    p.layer = layer;
    return p;
}

// The triangle of a 32-frame period, 0 to 1 and back.
float SelectionFlash(std::uint32_t n) {
    // Frame 0 is a special case at full strength. After that 8 gives 0.5, 16 gives 1, 24 gives
    // 0.5, and 32 gives 0 because only an exact 0 takes this branch.
    if (n == 0) return 1.0f;
    const std::uint32_t t = n % 32;
    return static_cast<float>(t < 16 ? t : 32 - t) / 16.0f;
}

// Appends one ring slice between two angles. There is no bounds check on the quad array, so
// callers must stay within its 48 entries.
void AddSegment(TopScreenDpadPickerHoldCursor& c, float a0, float a1, tavro::ui::UiColor color) {
    const auto corner = [&c](float angle, float radius, float u, float v) {
        // Angle 0 lies at the smallest y and a quarter turn at the largest x, so with y growing
        // downwards the ring fills clockwise from the top.
        return tavro::ui::UiQuadVertex{c.centerX + std::sin(angle) * radius, c.centerY - std::cos(angle) * radius, u, v};
    };
    constexpr float uOuter = 0.826171875f;
    constexpr float uInner = 0.8359375f;
    constexpr float v0 = 0.740234375f;
    constexpr float v1 = 0.751953125f;
    TopScreenHoldCursorQuad& q = c.quads[c.count++];
    q.corners = {corner(a0, kRingOuter, uOuter, v0), corner(a1, kRingOuter, uOuter, v1),
                 corner(a0, kRingInner, uInner, v0), corner(a1, kRingInner, uInner, v1)};
    q.color = color;
}

}  // namespace

std::array<std::uint8_t, 4> TopScreenItemsShortcutOrder(const TopScreenItemsShortcutState& state) {
    const std::array<std::uint8_t, 4>& o = state.order;
    bool permutation = true;
    for (std::size_t i = 0; i < 4 && permutation; ++i) {
        if (o[i] > 3) permutation = false;
        // Each value is compared with the ones before it: {0, 1, 1, 3} fails at i = 2 and yields
        // the identity. The range check matters too, since the results index the four-entry kind
        // table.
        for (std::size_t j = 0; j < i && permutation; ++j) permutation = o[i] != o[j];
    }
    return permutation ? o : std::array<std::uint8_t, 4>{0, 1, 2, 3};
}

// Returns the number of primitives added, which is 0 when the column is hidden or a texture has no
// semantic. Rows that are skipped leave a gap, as the others keep their own positions.
std::size_t AppendTopScreenItemsShortcutPresentation(const TopScreenItemsShortcutState& s,
                                                     const TopScreenItemsShortcutDrawState& d,
                                                     const tavro::ui::UiTextureIdentity& items,
                                                     const tavro::ui::UiTextureIdentity& aux,
                                                     std::vector<UiPrimitive>& out) {
    if (d.visible != 1 || items.semantic.empty() || aux.semantic.empty()) return 0;
    const std::size_t start = out.size();
    const std::array<std::uint8_t, 4> order = TopScreenItemsShortcutOrder(s);
    for (std::int32_t i = 0; i < 4; ++i) {
        const std::uint8_t kind = kKinds[order[static_cast<std::size_t>(i)]];
        if (kind == 2 && d.kind2Item == 255) continue;
        if (kind == 8 && d.kind8Available != 1) continue;
        // The frame step mirrors 7 when no swap runs, so the animated positions are used only for
        // values 0 to 6.
        const bool animating = s.selectionFrames < 7;
        const bool highlighted = i == s.selected || (i == s.previousSelected && s.selectionFrames < 6) ||
                                 (i == s.hovered && s.hoverFrames >= 6 && !s.suppressHover);
        const float x = highlighted ? 42.0f : 47.0f;
        // Growing from 42 to 52 while x drops by 5, and y by 5 further down, keeps the icon's
        // centre in place: 47 + 21 and 42 + 26 are both 68.
        const float size = highlighted ? 52.0f : 42.0f;
        // Rows rest at 7, 55, 103 and 151. RowY in the frame step uses the same formula, and a
        // swap would jump at its start or end if they differed.
        float y = 48.0f * static_cast<float>(i) + 7.0f;
        if (animating && i == s.selected) y = s.animatedY[0];
        else if (animating && i == s.previousSelected) y = s.animatedY[1];
        if (highlighted) y -= 5.0f;
        const bool usable = kind == 9 || kind == 1 || (kind == 2 && d.kind2Item != 255) ||
                            (kind == 8 && d.kind8Available == 1 && d.kind8Active == 0);
        const float alpha = d.dimmed == 0 && usable ? 1.0f : 0.3f;
        const auto element = static_cast<std::uint32_t>(i);
        if (kind == 9) {
            out.push_back(Icon(items, element, 14, {x, y, size, size}, Atlas(420.5f, 380.5f, 41, 41, 512, 512), alpha));
        } else if (kind == 1) {
            // Keeps the 47 by 30 shape of the source cell. A size of 42 gives a height of about
            // 26.8, and half the difference is added to y to centre it in the row's square.
            const float h = size * 30.0f / 47.0f;
            out.push_back(Icon(aux, element, 14, {x + 1.0f, y + (size - h) / 2.0f, size, h},
                               Atlas(452, 73, 47, 30, 512, 256), alpha));
        } else {
            const std::uint8_t item = kind == 2 ? d.kind2Item : d.kind8Item;
            out.push_back(Icon(items, element, 14, {x, y, size, size},
                               Atlas(static_cast<float>(item % 12) * 42.0f, static_cast<float>(item / 12) * 42.0f, 42,
                                     42, 512, 512),
                               alpha));
            if (kind == 8) {
                out.push_back(Icon(aux, element + 4, 15, {x, y, size, size}, Atlas(320, 3, 40, 40, 512, 256), alpha));
            }
        }
        if (i == s.selected) {
            // Copies the last primitive pushed, which for kind 8 is the aux piece on layer 15. The
            // offsets 4 and 8 keep element numbers distinct across the three layers.
            UiPrimitive flash = out.back();
            flash.color = {1.0f, 1.0f, 1.0f, SelectionFlash(s.frameCounter)};
            flash.elementIndex = element + 8;
            flash.layer = 16;
            out.push_back(std::move(flash));
        }
    }
    return out.size() - start;
}

// Non-finite input returns an empty cursor, because a NaN would pass through the clamp and make
// the integer conversion undefined.
TopScreenDpadPickerHoldCursor BuildTopScreenDpadPickerHoldCursor(float centerX, float centerY, float progress) {
    TopScreenDpadPickerHoldCursor c;
    if (!std::isfinite(centerX) || !std::isfinite(centerY) || !std::isfinite(progress)) return c;
    c.centerX = centerX;
    c.centerY = centerY;
    for (int k = 0; k < 24; ++k) {
        AddSegment(c, static_cast<float>(k) * kSegment, static_cast<float>(k + 1) * kSegment, {0.0f, 0.0f, 0.0f, 1.0f});
    }
    const float scaled = std::clamp(progress, 0.0f, 1.0f) * 24.0f;
    const int full = static_cast<int>(std::floor(scaled));
    const tavro::ui::UiColor gold{1.0f, 0.86f, 0.12f, 1.0f};
    // The gold slices follow the 24 black ones in the array and reuse their angles, so drawing in
    // array order puts gold on top.
    for (int k = 0; k < full; ++k) {
        AddSegment(c, static_cast<float>(k) * kSegment, static_cast<float>(k + 1) * kSegment, gold);
    }
    const float remainder = scaled - static_cast<float>(full);
    // A progress of 2/15 scales to 3.2: three whole slices, then one covering a fifth of a
    // segment. At full progress this is skipped, so the total stops at 48 quads.
    if (full < 24 && remainder > 0.0f) {
        const float a0 = static_cast<float>(full) * kSegment;
        AddSegment(c, a0, a0 + remainder * kSegment, gold);
    }
    return c;
}

TopScreenDpadPickerHoldCursor BuildTopScreenItemsShortcutHoldCursor(const TopScreenItemsShortcutState& s,
                                                                    const TopScreenItemsHintCursorBounds& b) {
    // No row is grabbed and no swap is running, so the ring cannot appear during a reorder.
    const bool idle = s.selected < 0 && s.selectionFrames >= 7;
    const bool boundsUsable = b.valid && std::isfinite(b.centerX) && std::isfinite(b.minY) && std::isfinite(b.maxY) &&
                              std::isfinite(b.width) && b.width > 0.0f && b.minY < b.maxY;
    if (s.hovered < 0 || s.hovered > 3 || !idle || s.holdFrames < 2 || s.holdFrames > 14 || !boundsUsable) return {};
    // The centre is placed so that the ring's left edge overlaps the right edge of the bounds by 2
    // units, at mid-height.
    return BuildTopScreenDpadPickerHoldCursor(b.centerX + b.width / 2.0f + kRingOuter - 2.0f, (b.minY + b.maxY) / 2.0f,
                                              static_cast<float>(s.holdFrames) / 15.0f);
}

// Adds a single 13 by 13 sprite centred on the cursor. The ring's quads are not put into the list,
// so they remain the caller's to draw.
std::size_t AppendTopScreenItemsShortcutHoldPresentation(const TopScreenDpadPickerHoldCursor& c,
                                                         const tavro::ui::UiTextureIdentity& texture,
                                                         std::vector<UiPrimitive>& out) {
    if (c.count == 0 || texture.semantic.empty()) return 0;
    UiPrimitive p;
    p.subsystem = tavro::ui::UiSubsystem::Items;
    p.role = kShortcutRoleHighlight;
    p.ownerGuestAddress = 0x005E34A4;
    p.texture = texture;
    p.destination = {c.centerX - 6.5f, c.centerY - 6.5f, 13.0f, 13.0f};
    p.source = {0.08984375f, 0.34765625f, 0.0625f, 0.125f};
    p.layer = 38;
    out.push_back(std::move(p));
    return 1;
}

}  // namespace TavroNativeGame
