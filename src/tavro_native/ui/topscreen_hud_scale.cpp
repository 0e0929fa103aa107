/*
 * Moves and resizes gathered HUD primitives by the user's settings, clips them to the 400 x 240
 * canvas, and shifts the timer counter's quads in guest memory. The scale pass works on unclipped
 * rectangles and picks each anchor from the primitive's centre, so the canvas clip belongs after
 * it. The timer path is separate: it reads the quads from the guest, relocates the low ones and
 * writes the array back if any moved.
 */
#include "tavro_native/ui/topscreen_hud_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;

constexpr std::uint32_t kHudScaleDpadOwner = 0x5D4A8C;
constexpr std::uint8_t kRoleDpad = 7;
constexpr std::uint8_t kRoleMagicFrame = 2;
constexpr std::uint8_t kRoleMagicFill = 3;
constexpr std::uint8_t kRoleTouch = 22;
constexpr std::uint8_t kRoleBottomCentre = 23;
constexpr std::uint32_t kTimerBinding = 0x4FC674;
// Four vertices of 12 bytes each; the timer code reads guest bytes straight over TopScreenVec3
// storage, so that type must keep this size.
constexpr std::size_t kQuadBytes = 48;

float SafeScale(float h) { return h > 0.0f ? h : 1.0f; }  // NaN also gives 1

float ClampOffset(float value, float lo, float hi) { return value < lo ? lo : std::min(value, hi); }

std::uint8_t Role(const UiPrimitive& p) { return static_cast<std::uint8_t>(p.role); }

// Selects what moves with the D-pad: its own quads, plus quad 5 on layer 12 of the touch cluster.
bool InDpadGroup(const UiPrimitive& p) {
    return (p.ownerGuestAddress == kHudScaleDpadOwner && Role(p) == kRoleDpad) ||
           (p.ownerGuestAddress == kTouchClusterOwner && Role(p) == kRoleTouch && p.layer == 12 &&
            p.elementIndex == 5);
}

// Clips [position, position + extent) to [0, limit), trimming the texture span with it.
bool ClipAxis(float& position, float& extent, float& tex, float& texExtent, float limit) {
    if (!(extent > 0.0f)) return false;
    const float x = position;
    const float w = extent;
    const float lo = x < 0.0f ? 0.0f : x;
    const float hi = x + w > limit ? limit : x + w;
    if (!(lo < hi)) return false;  // also drops a rectangle with a NaN edge
    // The texture origin must move before the span shrinks, as it uses the old span. With x = -10,
    // w = 40 and limit 400, the origin advances by a quarter of the span and three quarters
    // remain.
    tex += texExtent * (lo - x) / w;
    texExtent *= (hi - lo) / w;
    position = lo;
    extent = hi - lo;
    return true;
}

}  // namespace

TopScreenButtonGroupPlacement ResolveTopScreenButtonGroupPlacement(const TopScreenUiConfig& config) {
    const float s = SafeScale(config.hud_scale);
    TopScreenButtonGroupPlacement p;
    p.scale = static_cast<float>(config.button_group_size_percent) * 0.01f;
    // The limits apply to on-screen pixels, so the offset is scaled, clamped, then divided back
    // because ApplyTopScreenHudScale multiplies by the HUD scale again. At scale 2 an offset of 20
    // becomes 40, clamps to 10 and returns 5, which ends up as 10 pixels.
    p.offset_x = ClampOffset(static_cast<float>(config.button_group_offset_x) * s, -20.0f, 10.0f) / s;
    p.offset_y = ClampOffset(static_cast<float>(config.button_group_offset_y) * s, -10.0f, 40.0f) / s;
    return p;
}

void ApplyTopScreenHudScale(std::span<UiPrimitive> primitives, const TopScreenUiConfig& config) {
    const float h = config.hud_scale;
    const float D = static_cast<float>(config.dpad_size_percent) * 0.01f;
    const TopScreenButtonGroupPlacement group = ResolveTopScreenButtonGroupPlacement(config);
    const float B = group.scale;
    // With every setting neutral the rectangles are left exactly as they were, with no rounding
    // from the arithmetic below.
    if (config.dpad_offset_x == 0 && config.dpad_offset_y == 0 && config.hud_margin_x == 0 &&
        config.hud_margin_y == 0 && config.magic_bar_y == 0 && D == 1.0f && B == 1.0f && group.offset_x == 0.0f &&
        group.offset_y == 0.0f && h == 1.0f) {
        return;
    }
    const float mx = static_cast<float>(config.hud_margin_x);
    const float my = static_cast<float>(config.hud_margin_y);
    const float g = static_cast<float>(config.magic_bar_y);
    const float dx = static_cast<float>(config.dpad_offset_x);
    const float dy = static_cast<float>(config.dpad_offset_y);

    for (UiPrimitive& p : primitives) {
        tavro::ui::UiRect& d = p.destination;
        // The centre is taken before any change, so resizing a group can't switch a primitive to
        // another anchor halfway through.
        const float cx = d.x + d.width * 0.5f;
        const float cy = d.y + d.height * 0.5f;
        // Primitives parked well off the canvas stay where they are; item copies without a slot
        // are centred on (500, 300) and must not be scaled back into view.
        if (cx > 430.0f || cy > 280.0f) continue;
        const std::uint8_t role = Role(p);
        if (InDpadGroup(p)) {
            // Scales about the fixed point (30, 67). The offset goes in before the HUD scale, so
            // it is scaled along with the group.
            d.x = (d.x - 30.0f) * D + 30.0f + dx;
            d.y = (d.y - 67.0f) * D + 67.0f + dy;
            d.width *= D;
            d.height *= D;
        } else if (cx > 300.0f && cy < 90.0f && role != kRoleBottomCentre) {
            // The top-right button group scales about the canvas corner (400, 0), so it stays
            // attached to that corner at other sizes.
            d.x = (d.x - 400.0f) * B + 400.0f + group.offset_x;
            d.y = d.y * B + group.offset_y;
            d.width *= B;
            d.height *= B;
        }
        // Each primitive is pinned to the canvas corner of its own quadrant, and margins push
        // inwards. At h = 0.5 and margin 4, a quad at x 380 with width 20 moves to 386 with width
        // 10, ending 4 pixels from the right edge.
        float ax = cx < 200.0f ? 0.0f : 400.0f;
        float ay = cy >= 120.0f ? 240.0f : 0.0f;
        float marginX = cx < 200.0f ? mx : -mx;
        float marginY = cy >= 120.0f ? -my : my;
        // This role keeps to the middle of the bottom edge and takes no margin.
        if (role == kRoleBottomCentre) {
            ax = 200.0f;
            ay = 240.0f;
            marginX = 0.0f;
            marginY = 0.0f;
        }
        d.x = (d.x - ax) * h + ax + marginX;
        d.y = (d.y - ay) * h + ay + marginY;
        // Added after scaling, so the magic bar offset is in final pixels whatever the HUD scale.
        if (role == kRoleMagicFrame || role == kRoleMagicFill) d.y += g;
        d.width *= h;
        d.height *= h;
    }
}

void ApplyTopScreenGameplayCanvas(std::span<UiPrimitive> primitives) {
    for (UiPrimitive& p : primitives) {
        if (!p.visible) {
            p.visible = false;
            continue;
        }
        tavro::ui::UiRect& d = p.destination;
        tavro::ui::UiRect& uv = p.source;
        // A primitive wholly outside is hidden, not removed, so the span keeps its length and
        // order. One that starts exactly at 400 or 240 counts as outside.
        if (!ClipAxis(d.x, d.width, uv.x, uv.width, 400.0f) || !ClipAxis(d.y, d.height, uv.y, uv.height, 240.0f)) {
            p.visible = false;
        }
    }
}

bool RelocateTopScreenTimerQuad(std::array<TopScreenVec3, 4>& quad, float scale) {
    float mean = 0.0f;
    for (const TopScreenVec3& v : quad) mean += v.y * 0.25f;
    // Quads whose average height is 205 or less stay put; a NaN average counts as low enough to
    // move.
    if (!(mean > 205.0f) && !std::isnan(mean)) return false;
    // The lift grows with the HUD scale: 18 at 0.6 and 30 at 1.0. A quad averaging 220 at scale
    // 1.0 lands at 190, under the threshold, so a later pass leaves it alone.
    const float lift = (scale - 0.6f) * 30.0f + 18.0f;
    for (TopScreenVec3& v : quad) {
        v.x -= 9.0f;
        v.y -= lift;
    }
    return true;
}

// Returns true when there is nothing to move (no binding, geometry, capacity or quads) and false
// with a message when guest data can't be read, is out of range or can't be written.
bool ApplyTopScreenTimerCounterLayout(NativeA32Memory& memory, float scale, std::string* error) {
    std::uint32_t binding = 0;
    if (!memory.Read32(kTimerBinding, &binding)) return Fail(error, "cannot read TopScreen timer counter binding");
    if (binding == 0) return true;
    std::uint32_t geometry = 0;
    std::uint32_t capacity = 0;
    if (!ReadAt(memory, binding, 8, &geometry) || !ReadAt(memory, binding, 4, &capacity)) {
        return Fail(error, "cannot read TopScreen timer counter");
    }
    if (geometry == 0 || capacity == 0) return true;
    std::uint32_t count = 0;
    std::uint32_t positions = 0;
    // The limit of 255 quads matches the fixed storage below; a larger count is refused, not
    // truncated.
    if (!ReadAt(memory, geometry, 0, &count) || !ReadAt(memory, geometry, 0xC, &positions) || count >= 256) {
        return Fail(error, "invalid TopScreen timer geometry");
    }
    if (count == 0) return true;
    // At most 255 quads, so the byte count fits easily; the end must still lie in the address space.
    const std::size_t quads = std::min(count, capacity);
    const std::uint64_t bytes = static_cast<std::uint64_t>(quads) * kQuadBytes;
    std::uint32_t last = 0;
    // Checks the last byte's address and write access over the whole range up front, before the
    // quads are read and changed.
    if (positions == 0 || !GuestOffset(positions, bytes - 1, &last) || !memory.IsWritable(positions, bytes)) {
        return Fail(error, "cannot read TopScreen timer positions");
    }
    std::array<std::array<TopScreenVec3, 4>, 255> storage;
    std::span<std::uint8_t> raw(reinterpret_cast<std::uint8_t*>(storage.data()), static_cast<std::size_t>(bytes));
    if (!memory.ReadBytes(positions, raw)) return Fail(error, "cannot read TopScreen timer positions");
    bool moved = false;
    // The call stands left of the || so that it runs for every quad, even after one has moved.
    for (std::size_t i = 0; i < quads; ++i) moved = RelocateTopScreenTimerQuad(storage[i], scale) || moved;
    if (!moved) return true;
    if (!memory.WriteBytes(positions, raw)) return Fail(error, "cannot write TopScreen timer positions");
    return true;
}

}  // namespace TavroNativeGame
