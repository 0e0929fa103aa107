/*
 * Copies the title's item button quads, and captured Quest page quads, into HUD primitives. For
 * the item icons, guest memory supplies five quads; the centre of each picks a region, and the
 * region's anchor, target and scale map the quad to its new place. Quest quads arrive already
 * positioned and just need a texture and role. A separate reader follows the play state to the
 * player and reports whether its owner word is set.
 */
#include "tavro_native/ui/topscreen_item_copies.h"

#include <algorithm>

#include "tavro_native/ui/topscreen_guest_quads.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

constexpr std::uint32_t kItemRenderer = 0x50AF48;
constexpr std::uint32_t kQuestCopyOwner = 0x42B9F4;

// A source rectangle with inclusive bounds, the source point that serves as anchor, and the point
// it lands on after scaling.
struct ItemIconRegion {
    std::int16_t x0, x1, y0, y1;
    std::int16_t anchor_x, anchor_y;
    std::int16_t target_x, target_y;
    float scale;
};

// Rows are slot numbers and their order matters, as neighbouring regions share edges. In row 0, a
// source x of 276 maps to (276 - 266) * 0.6 + 366 = 372.
constexpr ItemIconRegion kNativeItemIconRegions[6] = {
    {250, 340, 0, 60, 266, 2, 366, 28, 0.6f},      {250, 340, 60, 106, 282, 65, 347, 9, 0.6f},
    {250, 340, 106, 160, 264, 107, 323, 33, 0.6f}, {250, 340, 160, 260, 266, 186, 342, 52, 0.6f},
    {-20, 60, 160, 260, 2, 186, 22, 76, 0.38f},    {340, 420, 140, 260, 370, 215, 240, 24, 0.6f},
};

}  // namespace

// The return value says whether the reads worked, and the answer is in `nested`. No context,
// another scene mode or no player all count as a successful "not nested"; a null `nested` returns
// false.
bool ReadTopScreenPlayerNestedOwner(NativeA32Memory& memory, bool* nested) {
    if (nested == nullptr) return false;
    *nested = false;
    std::uint32_t context = 0;
    if (!memory.Read32(kPlayStateContext, &context)) return false;
    if (context == 0) return true;
    std::uint8_t mode = 0, variant = 0;
    if (!ReadAt(memory, context, kSceneModeOffset, &mode) || !ReadAt(memory, context, kSceneVariantOffset, &variant)) {
        return false;
    }
    if (mode != 3 || variant != 2) return true;
    std::uint32_t player = 0;
    if (!ReadAt(memory, context, kPlayerOffset, &player)) return false;
    if (player == 0) return true;
    std::uint32_t owner = 0;
    if (!ReadAt(memory, player, 0x12B8, &owner)) return false;
    *nested = owner != 0;
    return true;
}

int ClassifyTopScreenItemIconSlot(float x, float y) {
    for (int slot = 0; slot < 6; ++slot) {
        const ItemIconRegion& r = kNativeItemIconRegions[slot];
        // Bounds are inclusive, so a centre at (300, 60) fits slots 0 and 1 and goes to 0, and one
        // at (340, 200) goes to 3, not 5.
        if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return slot;
    }
    return -1;
}

// Returns false with a message when the texture, the renderer chain or a quad can't be obtained;
// in those cases `out` and `opacity` are left untouched. `opacity` may be null.
bool AppendTopScreenNativeItemIconCopies(NativeA32Memory& memory, const std::array<float, 4>& press_offsets,
                                         float visibility, const UiTextureIdentity& texture,
                                         std::vector<UiPrimitive>& out, std::string* message, bool include_slot4,
                                         TopScreenNativeItemOpacity* opacity) {
    if (texture.semantic.empty()) return Fail(message, "native TopScreen item-icon texture is unavailable");
    std::uint32_t renderer = 0;
    std::uint32_t record = 0;
    if (!memory.Read32(kItemRenderer, &renderer) || renderer == 0 || !ReadAt(memory, renderer, 0x10C, &record) ||
        record == 0) {
        return Fail(message, "native TopScreen PlayState item renderer is unavailable");
    }
    GuestQuadArrays arrays;
    if (!ReadGuestQuadArrays(memory, record, true, &arrays)) {
        return Fail(message, "native TopScreen item geometry stream is unavailable");
    }
    // Limits the visibility to 0..1 before it multiplies the quad's own alpha.
    const float factor = visibility < 0.0f ? 0.0f : std::min(1.0f, visibility);
    // Opacities of slots 0, 3 and 4, in that order; a slot that no quad falls into reports 1.
    std::array<float, 3> slotAlphas{1.0f, 1.0f, 1.0f};

    // Every source quad is read before anything is appended, so a failed read appends nothing.
    std::array<GuestQuad, 5> quads;
    for (std::uint32_t q = 0; q < 5; ++q) {
        if (!ReadGuestQuad(memory, arrays, q, true, &quads[q])) {
            return Fail(message, "cannot read a native TopScreen item source quad");
        }
    }
    for (std::uint32_t q = 0; q < 5; ++q) {
        const GuestQuad& quad = quads[q];
        const float tx = quad.translation[0];
        const float ty = quad.translation[1];
        // Corners 0 and 3 lie diagonally opposite, so their midpoint is the centre; the
        // translation is added because the positions are stored without it.
        const float cx = (quad.positions[0][0] + quad.positions[3][0]) / 2.0f + tx;
        const float cy = (quad.positions[0][1] + quad.positions[3][1]) / 2.0f + ty;
        const int slot = ClassifyTopScreenItemIconSlot(cx, cy);
        const float alpha = quad.colors[0][3];
        if (slot == 0) slotAlphas[0] = alpha;
        if (slot == 3) slotAlphas[1] = alpha;
        if (slot == 4) slotAlphas[2] = alpha;
        // The skip comes after the opacity is recorded, so slot 4 still reports its alpha when its
        // copy is left out. The recorded alphas don't include the visibility factor.
        if (slot == 4 && !include_slot4) continue;

        // A quad in no region uses its own centre as anchor and lands centred on (500, 300),
        // outside the 400 x 240 canvas, while still being appended.
        float ax = cx, ay = cy, targetX = 500.0f, targetY = 300.0f, scale = 1.0f;
        if (slot >= 0) {
            const ItemIconRegion& r = kNativeItemIconRegions[slot];
            ax = r.anchor_x;
            ay = r.anchor_y;
            targetX = r.target_x;
            // Only slots 0 to 3 have a press offset; the array has four entries, so slots 4 and 5
            // must not index it.
            targetY = r.target_y + (slot < 4 ? press_offsets[static_cast<std::size_t>(slot)] : 0.0f);
            scale = r.scale;
        }
        const auto mapX = [&](float x) { return (x + tx - ax) * scale + targetX; };
        const auto mapY = [&](float y) { return (y + ty - ay) * scale + targetY; };
        UiPrimitive p;
        p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
        p.role = static_cast<tavro::ui::UiPrimitiveRole>(7);
        p.ownerGuestAddress = kTouchClusterOwner;
        p.descriptorGuestAddress = record;
        p.elementIndex = q;
        p.texture = texture;
        const float x0 = mapX(quad.positions[0][0]);
        const float y0 = mapY(quad.positions[0][1]);
        // Corner 1 gives the right edge and corner 2 the bottom edge, so the copy is an upright
        // rectangle even if the source quad is not.
        p.destination = {x0, y0, mapX(quad.positions[1][0]) - x0, mapY(quad.positions[2][1]) - y0};
        p.source = CopiedQuadUv(quad.texcoords);
        // Takes the first vertex's colour for the whole quad; per-vertex differences are not
        // carried over.
        p.color = {quad.colors[0][0], quad.colors[0][1], quad.colors[0][2], alpha * factor};
        p.layer = 13;
        p.visible = p.color.a != 0.0f;
        out.push_back(std::move(p));
    }
    if (opacity != nullptr) opacity->alphas = slotAlphas;
    return true;
}

// Returns how many primitives were appended, including invisible ones with zero alpha. Quads whose
// texture has no semantic are left out.
std::size_t AppendTopScreenQuestBButtonCopiesPresentation(std::span<const TopScreenQuestCopiedQuad> quads,
                                                          const UiTextureIdentity& first_texture,
                                                          const UiTextureIdentity& second_texture,
                                                          std::vector<UiPrimitive>& out) {
    std::size_t appended = 0;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const TopScreenQuestCopiedQuad& quad = quads[i];
        const UiTextureIdentity& texture = quad.from_child ? second_texture : first_texture;
        if (texture.semantic.empty()) continue;
        UiPrimitive p;
        p.subsystem = tavro::ui::UiSubsystem::GameplayHud;
        p.role = static_cast<tavro::ui::UiPrimitiveRole>(quad.from_child ? 9 : 7);
        p.ownerGuestAddress = kQuestCopyOwner;
        // The index is the position in the input, not in the output, so a quad keeps its number
        // when an earlier one is skipped.
        p.elementIndex = static_cast<std::uint32_t>(i);
        p.texture = texture;
        const auto& v = quad.positions;
        p.destination = {v[0][0], v[0][1], v[1][0] - v[0][0], v[2][1] - v[0][1]};
        p.source = CopiedQuadUv(quad.texcoords);
        p.color = {quad.color[0], quad.color[1], quad.color[2], quad.color[3]};
        p.layer = 12;
        p.visible = quad.color[3] != 0.0f;
        out.push_back(std::move(p));
        ++appended;
    }
    return appended;
}

}  // namespace TavroNativeGame
