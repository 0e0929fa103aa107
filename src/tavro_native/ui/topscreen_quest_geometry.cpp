/*
 * Moves the quest page's quads in place, choosing the treatment of each from its centre and from a
 * context that mixes guest state with the caller's placement values. The context reader fills only
 * the guest part, so the caller sets scales, margins and button group offsets itself. The
 * render-buffer function wraps the span transform in a read and a write of one guest stream. New
 * positions are computed from the current ones, so a second run over the same vertices can move
 * them again.
 */
#include "tavro_native/ui/topscreen_quest_geometry.h"

#include <algorithm>
#include <cstring>

#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/topscreen_hud_scale.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::ReadAt;

constexpr std::uint32_t kQuestTouchButtons = 0x50AF68;
constexpr std::uint32_t kAlternateHud = 0x4FC690;
// Zero-based, so this is the sixth quad. It is picked by index, while the others are sorted by
// position.
constexpr std::size_t kTimerQuad = 5;
constexpr std::uint32_t kRenderBufferQuads = 8;
// Guest bytes are copied straight into TopScreenQuad objects, so the layout of that type must stay
// equal to the guest stream's.
constexpr std::size_t kRenderBufferBytes = kRenderBufferQuads * sizeof(TopScreenQuad);

// Shifts the quad without changing its shape. `c` must be its current centre, or it will not land
// on (500, 300).
void Hide(TopScreenQuad& quad, const TopScreenVec3& c, TopScreenQuestGeometryResult& r) {
    for (TopScreenVec3& v : quad) {
        v.x = v.x - c.x + 500.0f;
        v.y = v.y - c.y + 300.0f;
    }
    ++r.moved;
    ++r.hidden;
}

float Span(const TopScreenQuad& quad, float TopScreenVec3::*axis) {
    float lo = quad[0].*axis, hi = quad[0].*axis;
    for (const TopScreenVec3& v : quad) {
        lo = std::min(lo, v.*axis);
        hi = std::max(hi, v.*axis);
    }
    return hi - lo;
}

// Scales toward the nearer screen corner on each axis, the margin kept from that edge.
bool ScaleIntoHud(TopScreenQuad& quad, const TopScreenQuestGeometryContext& context) {
    if (context.hud_scale == 1.0f && context.hud_margin_x == 0.0f && context.hud_margin_y == 0.0f) return false;
    const TopScreenVec3 c = TopScreenQuadCentre(quad);
    // Besides NaN centres this rejects quads that Hide has just sent to (500, 300); without it
    // scaling could pull them back toward the screen.
    if (!(c.x <= 430.0f) || !(c.y <= 280.0f)) return false;
    // The corner is chosen once from the centre, so all four vertices move together. At scale 0.5
    // and margin 10, a far x of 360 becomes (360 - 400) * 0.5 + 400 - 10 = 370, and a near x of 40
    // becomes 30.
    const bool farX = !(c.x < 200.0f), farY = !(c.y < 120.0f);
    const float cornerX = farX ? 400.0f : 0.0f, cornerY = farY ? 240.0f : 0.0f;
    const float marginX = farX ? -context.hud_margin_x : context.hud_margin_x;
    const float marginY = farY ? -context.hud_margin_y : context.hud_margin_y;
    for (TopScreenVec3& v : quad) {
        v.x = (v.x - cornerX) * context.hud_scale + cornerX + marginX;
        v.y = (v.y - cornerY) * context.hud_scale + cornerY + marginY;
    }
    return true;
}

}  // namespace

TopScreenVec3 TopScreenQuadCentre(const TopScreenQuad& quad) {
    TopScreenVec3 c;
    for (const TopScreenVec3& v : quad) {
        c.x += 0.25f * v.x;
        c.y += 0.25f * v.y;
    }
    return c;
}

bool ReadTopScreenQuestGeometryContext(NativeA32Memory& memory, TopScreenQuestGeometryContext* out,
                                       const TopScreenPauseProjectionState* projection, std::string* error) {
    if (out == nullptr) return Fail(error, "missing Quest geometry context output");
    std::uint32_t touch = 0, context = 0;
    if (!memory.Read32(kQuestTouchButtons, &touch) || !memory.Read32(topscreen_hud::kPlayStateContext, &context)) {
        return Fail(error, "cannot read Quest geometry state roots");
    }
    bool pageOpen = false;
    // One non-zero tab word is enough. The loop still reads the rest, so an unreadable word is
    // reported even after an open tab was found.
    for (const std::uint32_t word : topscreen_hud::kPauseTabWords) {
        std::uint32_t tab = 0;
        if (!memory.Read32(word, &tab)) return Fail(error, "cannot read Quest native-page gate");
        pageOpen = pageOpen || tab != 0;
    }
    bool special = false;
    if (context != 0) {
        std::uint8_t mode = 0, variant = 0;
        if (!ReadAt(memory, context, topscreen_hud::kSceneModeOffset, &mode) ||
            !ReadAt(memory, context, topscreen_hud::kSceneVariantOffset, &variant)) {
            return Fail(error, "cannot read Quest scene mode");
        }
        // Only this pair of values needs the owner lookup. Here a zero extension is an error,
        // whereas a zero context above just leaves special mode off.
        if (mode == 3 && variant == 2) {
            std::uint32_t extension = 0, owner = 0;
            if (!ReadAt(memory, context, topscreen_hud::kPlayerOffset, &extension) || extension == 0 ||
                !ReadAt(memory, extension, 0x12B8, &owner)) {
                return Fail(error, "cannot read Quest special-mode owner");
            }
            special = owner != 0;
        }
    }
    std::uint32_t alternate = 0;
    if (!memory.Read32(kAlternateHud, &alternate)) return Fail(error, "cannot read Quest alternate HUD mode");
    // The output is assigned only after every read has succeeded, so a failure leaves the caller's
    // context as it was.
    out->touch_button_state = touch;
    out->page_open = pageOpen;
    out->special_mode = special;
    out->alternate_hud = alternate == 1 || alternate == 4;
    out->projection_offset_x = projection != nullptr ? projection->offset_x : 0.0f;
    out->projection_offset_y = projection != nullptr ? projection->offset_y : 0.0f;
    return true;
}

TopScreenQuestGeometryResult TransformTopScreenQuestGeometry(std::span<TopScreenQuad> quads,
                                                             const TopScreenQuestGeometryContext& context) {
    TopScreenQuestGeometryResult r;
    // An open page keeps its own layout: nothing moves and all counts stay zero.
    if (context.page_open) return r;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        TopScreenQuad& quad = quads[i];
        ++r.quads;
        if (quads.size() >= kTimerQuad + 1 && i == kTimerQuad) {
            if (RelocateTopScreenTimerQuad(quad, context.hud_scale)) ++r.moved;
            // The timer has taken the HUD scale in its own relocation, so it must not reach the
            // general scaling below.
            continue;
        }
        const TopScreenVec3 c = TopScreenQuadCentre(quad);
        // The two regions cannot overlap, one ending at x 110 and the other starting at 330. Both
        // are judged on the centre before any move.
        const bool dock = c.x < 110.0f && c.y > 130.0f;
        const bool corner = c.x > 330.0f && c.x < 398.0f && c.y > 150.0f;
        bool scaled = false;
        // In these touch states the lower-right quads are hidden and the lower-left ones stay
        // where they are.
        if (context.touch_button_state > 11) {
            if (corner) Hide(quad, c, r);
        } else if (c.x <= 330.0f && dock) {
            // Two zero offsets, which is also what a null projection gives, mean there is no
            // projection to follow, so the quad is hidden.
            if (context.projection_offset_x == 0.0f && context.projection_offset_y == 0.0f) {
                Hide(quad, c, r);
            } else {
                for (TopScreenVec3& v : quad) {
                    v.x += context.projection_offset_x;
                    v.y += context.projection_offset_y;
                }
                ++r.moved;
            }
        } else if (corner) {
            const float w = Span(quad, &TopScreenVec3::x), h = Span(quad, &TopScreenVec3::y);
            // Width must lie between 0.6 and 1.4 times the height: 40 x 32 passes at 1.25, 60 x 32
            // fails at 1.875. The lower limits of 1 also keep the division by w below away from
            // zero.
            const bool square = w > 1.0f && h > 1.0f && w <= 1.4f * h && w >= 0.6f * h;
            if ((context.special_mode && c.y >= 195.0f) || (!square && context.alternate_hud)) {
                Hide(quad, c, r);
            } else {
                const float g = context.button_group_scale;
                // At group scale 1 a square quad ends up 32 units wide: a width of 40 gives k =
                // 0.8. Other shapes shrink by a fixed 0.68 instead.
                const float k = (square ? 32.0f / w : 0.68f) * g;
                const float anchorX = g * -112.0f + 400.0f + context.button_group_offset_x;
                const float anchorY = g * 24.0f + context.button_group_offset_y;
                for (TopScreenVec3& v : quad) {
                    v.x = (v.x - c.x) * k + anchorX;
                    v.y = (v.y - c.y) * k + anchorY;
                }
                ++r.moved;
                scaled = true;
            }
        }
        // Lower-left quads are left out, since they are placed by the projection and not by a
        // screen corner.
        if (!dock && ScaleIntoHud(quad, context)) scaled = true;
        if (scaled) ++r.scaled;
    }
    return r;
}

bool TransformTopScreenQuestRenderBuffer(NativeA32Memory& memory, std::uint32_t buffer,
                                         const TopScreenQuestGeometryContext& context,
                                         TopScreenQuestRenderBufferStats* stats, std::string* error) {
    std::uint32_t count = 0, stream = 0;
    if (!ReadAt(memory, buffer, 0, &count) || !ReadAt(memory, buffer, 16, &stream)) {
        return Fail(error, "cannot read native Quest render-buffer header");
    }
    // The arrays below are sized for exactly eight quads, so another count is an error and not a
    // partial transform.
    if (count != kRenderBufferQuads || stream == 0) return Fail(error, "native Quest render-buffer contract mismatch");
    std::array<TopScreenQuad, kRenderBufferQuads> quads{};
    std::array<std::uint8_t, kRenderBufferBytes> raw{};
    // Writability is checked before any work, so an unwritable stream fails before the transform
    // runs.
    if (!memory.IsWritable(stream, kRenderBufferBytes) || !memory.ReadBytes(stream, raw)) {
        return Fail(error, "native Quest materialized position stream is unavailable");
    }
    std::memcpy(quads.data(), raw.data(), raw.size());
    const TopScreenQuestGeometryResult result = TransformTopScreenQuestGeometry(quads, context);
    std::memcpy(raw.data(), quads.data(), raw.size());
    if (!memory.WriteBytes(stream, raw)) return Fail(error, "cannot write native Quest materialized positions");
    if (stats != nullptr) *stats = {kRenderBufferQuads, result};
    return true;
}

}  // namespace TavroNativeGame
