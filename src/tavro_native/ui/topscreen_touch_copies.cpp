/*
 * Lifts ten quads out of a guest renderer's geometry stream and emits them as HUD primitives, each
 * shifted by a fixed offset from a table. Two calls around a guest step keep the flag that makes
 * the first two quads give way: Begin works out visibility from the enable word, the touch-button
 * word and the nested owner noted by the previous Finish, and Finish then notes the owner for the
 * next round. The append call takes that visibility as an argument, reads the guest state and all
 * ten quads first, and pushes primitives only once no read can fail any more.
 */
#include "tavro_native/ui/topscreen_touch_copies.h"

#include <array>

#include "tavro_native/ui/topscreen_guest_quads.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/topscreen_item_copies.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;

constexpr std::uint32_t kCopyOwner = 0x5D4A8C;

// A source point at the anchor lands on the target, so the pair is really one translation. For
// quad 26 that is 4 - 2 = 2 to the right and 216 - 111 = 105 down.
struct TouchCopyContract {
    std::uint8_t quad;
    std::int16_t anchor_x, anchor_y;
    std::int16_t target_x, target_y;
};

// Row order matters as well as content: the append loop treats rows 0 and 1 as the pair that gives
// way, row 3 as the one tied to the save flag, and rows 4 to 9 as the ones with adjusted texture
// coordinates.
constexpr TouchCopyContract kNativeTouchCopyContracts[10] = {
    {34, 278, 149, 229, 11}, {35, 278, 149, 229, 11}, {26, 2, 111, 4, 216}, {27, 2, 151, 4, 196},
    {86, 88, 8, 128, 210},   {87, 88, 8, 128, 210},   {88, 88, 8, 128, 210}, {89, 88, 8, 128, 210},
    {90, 88, 8, 128, 210},   {91, 88, 8, 128, 210},
};

}  // namespace

// A failed read returns false and leaves both flags as they were, because the state is written
// only after both words are in.
bool BeginTopScreenTouchCopyUpdate(NativeA32Memory& memory, TopScreenTouchCopyState* state) {
    if (state == nullptr) return false;
    std::uint32_t word = 0, enabled = 0;
    if (!memory.Read32(kTouchButtonState, &word) || !memory.Read32(kCopiesEnabled, &enabled)) return false;
    // nested_owner_seen still holds the value from the last finished step here, so a change of
    // owner during the coming step shows up one update later. Word 11 makes the copies visible
    // without any owner, but nothing does while the enable word is 0.
    state->copies_visible = enabled != 0 && (word == 11 || state->nested_owner_seen);
    return true;
}

bool FinishTopScreenTouchCopyUpdate(NativeA32Memory& memory, bool skip, TopScreenTouchCopyState* state) {
    if (state == nullptr) return false;
    if (skip) return true;
    bool nested = false;
    if (!ReadTopScreenPlayerNestedOwner(memory, &nested)) return false;
    state->nested_owner_seen = nested;
    return true;
}

bool AppendTopScreenNativeTouchCopies(NativeA32Memory& memory, const tavro::ui::UiTextureIdentity& texture,
                                      std::vector<UiPrimitive>& out, TopScreenNativeTouchCopyStats* stats,
                                      std::string* message, const TopScreenUiConfig* config, bool copies_visible) {
    std::uint32_t word = 0, context = 0;
    if (!memory.Read32(kTouchButtonState, &word) || !memory.Read32(kPlayStateContext, &context)) {
        return Fail(message, "cannot read native TopScreen touch-copy visibility state");
    }
    bool keysShown = false;
    if (context != 0) {
        std::uint8_t mode = 0, variant = 0;
        std::uint16_t scene = 0;
        if (!ReadAt(memory, context, kSceneModeOffset, &mode) || !ReadAt(memory, context, kSceneVariantOffset, &variant) ||
            !ReadAt(memory, context, 0x104, &scene)) {
            return Fail(message, "cannot read native TopScreen touch-copy scene");
        }
        if (mode == 3 && variant == 2 && scene >= 3 && scene <= 16) {
            std::uint16_t index = 0;
            std::uint8_t key = 0;
            if (!memory.Read16(0x588EEA, &index) || !memory.Read8(0x587A2C + index, &key)) {
                return Fail(message, "cannot read native TopScreen touch-copy save flag");
            }
            // The flag is the top bit of the byte, read through the sign: 0x7F gives 127 and shows
            // row 3, 0x80 gives -128 and hides it. Outside the scenes tested above, keysShown
            // stays false.
            keysShown = static_cast<std::int8_t>(key) >= 0;
        }
    }
    std::uint32_t renderer = 0;
    if (!memory.Read32(kTouchQuadRenderer, &renderer) || renderer == 0) {
        return Fail(message, "native PauseTouchButton renderer is unavailable");
    }
    GuestQuadArrays arrays;
    if (!ReadGuestQuadArrays(memory, renderer, true, &arrays)) {
        return Fail(message, "native PauseTouchButton geometry stream is unavailable");
    }
    const bool restoration = config != nullptr && config->hud_layout == TopScreenHudLayout::Restoration;
    // Words 0 to 6, 10 and 11 leave the first two rows showing; 7, 8, 9 and everything from 12 up
    // hide them.
    const bool rowsHiddenByState = word > 11 || word == 7 || word == 8 || word == 9;
    TopScreenNativeTouchCopyStats counted;
    counted.contracts = 10;
    counted.quads_copied = 10;

    // Every source quad is read before anything is appended, so a failed read appends nothing.
    std::array<GuestQuad, 10> quads;
    for (std::uint32_t row = 0; row < 10; ++row) {
        if (!ReadGuestQuad(memory, arrays, kNativeTouchCopyContracts[row].quad, true, &quads[row])) {
            return Fail(message, "cannot read a native PauseTouchButton source quad");
        }
    }
    for (std::uint32_t row = 0; row < 10; ++row) {
        const TouchCopyContract& c = kNativeTouchCopyContracts[row];
        GuestQuad& quad = quads[row];
        const bool pushed = row < 2;
        float targetX = c.target_x, targetY = c.target_y;
        if (pushed && restoration) {
            targetX = 339.0f;
            targetY = 55.0f;
        }
        // Moves the v coordinate of vertices 2 and 3 by 1/256 of the texture height before the
        // source rectangle is taken from them.
        if (row >= 4) {
            quad.texcoords[2][1] += 1.0f / 256.0f;
            quad.texcoords[3][1] += 1.0f / 256.0f;
        }
        const auto mapX = [&](float x) { return x + quad.translation[0] - c.anchor_x + targetX; };
        const auto mapY = [&](float y) { return y + quad.translation[1] - c.anchor_y + targetY; };
        const float x0 = mapX(quad.positions[0][0]);
        const float y0 = mapY(quad.positions[0][1]);
        // Only vertices 0, 1 and 2 shape the rectangle: 0 gives the corner, 1 the width and 2 the
        // height, so the quad is taken to be axis-aligned.
        tavro::ui::UiRect destination{x0, y0, mapX(quad.positions[1][0]) - x0, mapY(quad.positions[2][1]) - y0};
        // The primitive is still pushed, collapsed to zero size, so a successful call appends
        // exactly ten primitives whatever is hidden.
        if (pushed && copies_visible) destination = {500.0f, 300.0f, 0.0f, 0.0f};

        tavro::ui::UiColor color{quad.colors[0][0], quad.colors[0][1], quad.colors[0][2], quad.colors[0][3]};
        if ((pushed && rowsHiddenByState) || (row == 3 && !keysShown)) color.a = 0.0f;

        const bool horse = c.quad >= 86;
        UiPrimitive p;
        p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
        p.role = static_cast<tavro::ui::UiPrimitiveRole>(horse ? 23 : 22);
        p.ownerGuestAddress = kCopyOwner;
        p.descriptorGuestAddress = renderer;
        p.elementIndex = c.quad;
        p.texture = texture;
        p.destination = destination;
        p.source = CopiedQuadUv(quad.texcoords);
        p.color = color;
        p.layer = 13;
        p.visible = color.a != 0.0f && !(pushed && copies_visible);
        if (p.visible) ++counted.visible_quads;
        if (horse) {
            ++counted.horse_stamina_quads;
            if (p.visible) ++counted.visible_horse_stamina_quads;
        }
        out.push_back(std::move(p));
    }
    // Failed calls return earlier, so the caller's stats change only on success.
    if (stats != nullptr) *stats = counted;
    return true;
}

}  // namespace TavroNativeGame
