/*
 * Builds and emits the small pictures drawn over the touch cluster, and eases one alpha value from
 * guest state. The work is split in steps: a reader collects guest words into an input struct,
 * pure builders turn inputs, press offsets and visibility into picture entries, and append calls
 * turn the visible entries into primitives through one shared helper. Between reading and
 * building, the caller has to set copies_visible, which the reader leaves false. The reader and
 * the auxiliary builder test the same conditions in the same order to choose the last icon, so
 * they must change together.
 */
#include "tavro_native/ui/topscreen_touch_labels.h"

#include <algorithm>

#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/topscreen_hud_primitive.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

constexpr std::uint32_t kViewSelector = 0x50AFA4;
constexpr std::uint32_t kViewObject = 0x51B2F4;

// A NaN visibility hides the picture.
float Clamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

TopScreenPictureEntry Picture(bool visible, float x, float y, float w, float h, tavro::ui::UiRect texels, float alpha) {
    return {visible, {x, y, w, h}, texels, {1.0f, 1.0f, 1.0f, alpha}};
}

// Hidden or fully transparent entries are skipped, yet their slot still counts in the number
// passed on, so an entry keeps its number whatever its neighbours do. A texture with an empty
// semantic appends nothing, and the return value counts only what was pushed.
std::size_t AppendEntries(const TopScreenPictureEntry* entries, std::size_t count, std::uint32_t first_quad,
                          const UiTextureIdentity& texture, std::vector<UiPrimitive>& out) {
    if (texture.semantic.empty()) return 0;
    std::size_t appended = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TopScreenPictureEntry& e = entries[i];
        if (!e.visible || e.color.a == 0.0f) continue;
        UiPrimitive p = HudPrimitive(texture, 22, kTouchClusterOwner, first_quad + static_cast<std::uint32_t>(i), 13,
                                     e.destination, e.texels);
        p.color = e.color;
        out.push_back(std::move(p));
        ++appended;
    }
    return appended;
}

}  // namespace

TopScreenTouchLabelsGeometry BuildTopScreenTouchLabelsGeometry(const std::array<float, 4>& press_offsets,
                                                               float visibility, TopScreenHudLayout layout) {
    // The restoration layout gets alpha 0, which hides both labels. Otherwise full visibility 1.0
    // gives 0.9, and a visibility above about 1.11 is capped at 1.
    const float a = layout == TopScreenHudLayout::Restoration ? 0.0f : Clamp01(0.9f * visibility);
    TopScreenTouchLabelsGeometry g;
    // Each label adds the press offset of its own button to y, so it moves together with the
    // button; entry 0 follows button 2 and entry 1 button 3.
    g.entries[0] = Picture(a != 0.0f, 364.0f, 31.0f + press_offsets[2], 16, 16, {47, 231, 16, 16}, a);
    g.entries[1] = Picture(a != 0.0f, 340.0f, 55.0f + press_offsets[3], 16, 16, {245, 227, 16, 16}, a);
    return g;
}

std::size_t AppendTopScreenTouchLabelsPresentation(const TopScreenTouchLabelsGeometry& geometry,
                                                   const UiTextureIdentity& texture, std::vector<UiPrimitive>& out) {
    return AppendEntries(geometry.entries.data(), geometry.entries.size(), 0, texture, out);
}

// On any failed read the output is reset to defaults, so the caller never sees a half-filled
// struct.
bool ReadTopScreenAuxiliaryTouchInputs(NativeA32Memory& memory, TopScreenAuxiliaryTouchInputs* out,
                                       std::string* message) {
    if (out == nullptr) return Fail(message, "TopScreen auxiliary-touch input output is null");
    *out = {};
    std::uint32_t context = 0, enabled = 0;
    if (!memory.Read32(kPlayStateContext, &context) || !memory.Read32(kTouchButtonState, &out->touch_button_state) ||
        !memory.Read32(kViewSelector, &out->word_50afa4) || !memory.Read32(kCopiesEnabled, &enabled)) {
        *out = {};
        return Fail(message, "cannot read native TopScreen auxiliary-touch state");
    }
    // The copy carries over the two words already read straight into *out; the rest is gathered in
    // r and published only at the end.
    TopScreenAuxiliaryTouchInputs r = *out;
    r.copies_enabled = enabled != 0;
    if (context != 0) {
        r.context_present = true;
        if (!ReadAt(memory, context, kSceneModeOffset, &r.scene_mode) ||
            !ReadAt(memory, context, kSceneVariantOffset, &r.scene_variant)) {
            *out = {};
            return Fail(message, "cannot read native TopScreen auxiliary PlayState mode");
        }
        // Outside scene mode 3 the nested owner is not looked up and stays false. A null player
        // also gives false, without a read through address 0.
        if (r.scene_mode == 3) {
            std::uint32_t player = 0;
            if (!ReadAt(memory, context, kPlayerOffset, &player)) {
                *out = {};
                return Fail(message, "cannot read native TopScreen nested scene owner");
            }
            std::uint32_t owner = 0;
            if (player != 0 && !ReadAt(memory, player, 0x12B8, &owner)) {
                *out = {};
                return Fail(message, "cannot read native TopScreen nested HUD owner");
            }
            r.nested_owner = owner != 0;
            if (r.scene_variant == 2 && !ReadAt(memory, context, 0x2DD4, &r.player_hud_mode)) {
                *out = {};
                return Fail(message, "cannot read native TopScreen player HUD mode");
            }
        }
    }
    const bool hudModePicture = r.context_present && r.scene_mode == 3 && r.scene_variant == 2 &&
                                r.player_hud_mode != 0;
    // The view is consulted only when neither earlier picture choice applies, so view_variant
    // stays false in those cases whatever the guest holds. A null view object counts as no
    // variant, not as a failure.
    if (r.word_50afa4 != 1 && !hudModePicture) {
        std::uint32_t view = 0;
        std::uint16_t variant = 0;
        if (!memory.Read32(kViewObject, &view) || (view != 0 && !ReadAt(memory, view, 0x4B2, &variant))) {
            *out = {};
            return Fail(message, "cannot read native TopScreen View variant");
        }
        r.view_variant = view != 0 && variant == 0x20;
    }
    *out = r;
    return true;
}

TopScreenAuxiliaryTouchGeometry BuildTopScreenAuxiliaryTouchGeometry(const TopScreenAuxiliaryTouchInputs& in,
                                                                     const std::array<float, 4>& press_offsets,
                                                                     float visibility, TopScreenHudLayout layout) {
    const float a = Clamp01(0.9f * visibility);
    const bool restoration = layout == TopScreenHudLayout::Restoration;
    TopScreenAuxiliaryTouchGeometry g;
    g.entries[0] = Picture(a != 0.0f, 338.0f, 6.0f + press_offsets[0], 16, 16, {207, 227, 16, 16}, a);
    g.entries[1] = Picture(a != 0.0f, 314.0f, 30.0f + press_offsets[1], 16, 16, {226, 227, 16, 16}, a);
    // Both visible spots sit 2 left of and 1 above the targets of the first two touch copies: 229
    // - 2 = 227 and 11 - 1 = 10, or 339 - 2 = 337 and 55 - 1 = 54 in restoration. Those copies
    // collapse when copies_visible is set, so the same flag must reach both places or the two
    // would show together or not at all.
    const float x2 = !in.copies_visible ? 500.0f : restoration ? 337.0f : 227.0f;
    const float y2 = !in.copies_visible ? 300.0f : restoration ? 54.0f : 10.0f;
    g.entries[2] = Picture(a != 0.0f && in.copies_visible, x2, y2, 16, 16, {363, 225, 16, 16}, a);
    g.entries[3] = Picture(false, 500.0f, 300.0f, 16, 16, {188, 227, 16, 16}, a);

    const std::uint32_t word = in.touch_button_state;
    // The last icon uses the full visibility, without the 0.9 factor of the others. Words 20, 21
    // and 22 fall between the hidden ranges and keep it showing.
    const float b = (word >= 12 && word <= 19) || word == 23 ? 0.0f : Clamp01(visibility);
    float w = 16.0f, h = 10.0f, extraX = 0.0f;
    tavro::ui::UiRect texels{451, 73, 48, 32};
    if (in.word_50afa4 == 1) {
        // Keeps the proportions of the 36 by 21 source at a height of 10: 36 * 10 / 21 =
        // 17.142857.
        w = 17.142857f;
        texels = {320, 198, 36, 21};
    } else if (in.context_present && in.scene_mode == 3 && in.scene_variant == 2 && in.player_hud_mode != 0) {
        w = 14.0f;
        h = 14.0f;
        texels = {199, 3, 48, 48};
    } else if (in.view_variant) {
        w = 17.142857f;
        texels = {320, 198, 36, 21};
        extraX = 1.0f;
    }
    // Centres the icon on (30, 45) whatever its size; the default 16 by 10 picture starts at (22,
    // 40). The view variant alone is shifted 1 to the right.
    g.entries[4] = Picture(b > 0.0f, 30.0f - w / 2.0f + extraX, 45.0f - h / 2.0f, w, h, texels, b);
    return g;
}

std::size_t AppendTopScreenAuxiliaryTouchPresentation(const TopScreenAuxiliaryTouchGeometry& geometry,
                                                      const UiTextureIdentity& texture,
                                                      std::vector<UiPrimitive>& out) {
    // The five entries take numbers 34 to 38. Entry 3 is never visible, but its slot keeps the
    // last icon at 38.
    return AppendEntries(geometry.entries.data(), geometry.entries.size(), 34, texture, out);
}

// The step is a fixed share per call, not scaled by elapsed time, so the fade speed follows the
// call rate. From 1.0 towards 0.72 the first calls give 0.944 and then 0.8992.
bool AdvanceTopScreenViewAlpha(NativeA32Memory& memory, float* alpha) {
    if (alpha == nullptr) return false;
    std::uint32_t word = 0, context = 0;
    if (!memory.Read32(kTouchButtonState, &word) || !memory.Read32(kPlayStateContext, &context)) return false;
    float target = 1.0f;
    if (word == 2 && context != 0) {
        std::uint8_t mode = 0, variant = 0;
        if (!ReadAt(memory, context, kSceneModeOffset, &mode) || !ReadAt(memory, context, kSceneVariantOffset, &variant)) {
            return false;
        }
        if (mode == 3 && variant == 2) {
            std::uint32_t player = 0;
            if (!ReadAt(memory, context, kPlayerOffset, &player)) return false;
            float lift = 0.0f;
            if (player != 0 && !ReadFloatAt(memory, player, 0x6C, &lift)) return false;
            // The lower target needs word 2, scene mode 3 with variant 2, a player and a lift
            // above 0.1. Losing any one of them sends the alpha back towards 1, and a NaN lift
            // fails the comparison and does the same.
            if (player != 0 && lift > 0.1f) target = 0.72f;
        }
    }
    *alpha = *alpha + (target - *alpha) * 0.2f;
    return true;
}

}  // namespace TavroNativeGame
