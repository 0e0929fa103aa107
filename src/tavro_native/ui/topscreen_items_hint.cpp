/*
 * Finds the selected model's bounds in guest memory and turns them into a two-piece hint that
 * appears once the cursor has rested. Data runs one way: a bounds reader scans the vertex stream,
 * the advance step folds the result into the runtime state, the geometry step lays out text and
 * icon from that state, and the append step emits primitives. The advance step must run once per
 * capture, since its counters drive the 90-frame delay, the fade and the pulse. The gear readers
 * share the scan or the guest access helpers but use their own owner address and offsets.
 */
#include "tavro_native/ui/topscreen_items_hint.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tavro_native/ui/topscreen_guest_access.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {
namespace {

using topscreen_access::Read;
using topscreen_access::ReadBytes;

constexpr std::uint32_t kItemsHintOwner = 0x0050672C;
constexpr std::uint32_t kItemsModelOwner = 0x005067A8;
constexpr std::uint32_t kGearCursorOwner = 0x00504480;
// The tables lie 0x6C bytes apart, which is 27 four-byte entries, so slot 26 is the last index
// that stays inside its own table.
constexpr std::uint32_t kGearSlotTables[4] = {0x00504BD4, 0x00504C40, 0x00504CAC, 0x00504D18};
constexpr float kItemsGridRight = 390.0f;
constexpr float kRingOuterRadius = 12.133333f;

struct CursorQuadBounds {
    bool found = false;
    float firstX = 0.0f;
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
};

using topscreen_hud::Fail;

// Guest pointers must be non-null and 4-byte aligned before they are followed; the scan treats
// others as "no model", not as an error.
bool Usable(std::uint32_t pointer) { return pointer != 0 && (pointer & 3u) == 0; }

// Owner -> stream -> lane -> 16 vertices of the selected model's quads.
bool ScanCursorQuads(const NativeA32Memory& memory, std::uint32_t owner, CursorQuadBounds* out, std::string* error) {
    *out = {};
    std::uint32_t a = 0;
    // The ull suffix makes the sum 64-bit, so an owner near the top of the 32-bit range does not
    // wrap round to a low address.
    if (!Read(memory, owner + 4ull, &a)) return Fail(error, "cannot read the native Items selected-model stream owner");
    if (!Usable(a)) return true;
    std::uint32_t b = 0;
    if (!Read(memory, a + 4ull, &b)) return Fail(error, "cannot read the native Items selected-model stream owner");
    if (!Usable(b)) return true;
    std::uint32_t lane = 0;
    if (!Read(memory, b + 0x124ull, &lane)) return Fail(error, "cannot read the native Items selected-model stream index");
    // The lane indexes four consecutive pointers at 0x1A0, so a larger value would fetch an
    // unrelated word as the vertex pointer.
    if (lane > 3) return true;
    std::uint32_t v = 0;
    if (!Read(memory, b + 0x1A0ull + 4ull * lane, &v)) {
        return Fail(error, "cannot read the native Items selected-model position lane");
    }
    if (!Usable(v)) return true;
    std::array<float, 48> xyz{};
    if (!ReadBytes(memory, v, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(xyz.data()), sizeof xyz))) {
        return Fail(error, "cannot read the native Items selected-model vertices");
    }
    float minX = std::numeric_limits<float>::infinity();
    float maxX = -minX;
    float minY = minX;
    float maxY = -minX;
    bool kept = false;
    for (std::size_t i = 0; i < 16; ++i) {
        const float x = xyz[i * 3];
        const float y = xyz[i * 3 + 1];
        // Vertices right of the items grid belong to other models; so does a quad that starts there.
        const float quadX = xyz[(i / 4) * 4 * 3];
        // The negated comparisons also reject a NaN quadX, which has no finite check of its own.
        // For vertex 6, quadX is xyz[12], the x of vertex 4.
        if (!std::isfinite(x) || !std::isfinite(y) || !(x < kItemsGridRight) || !(quadX < kItemsGridRight)) continue;
        kept = true;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    // A result needs a positive width, so a collapsed model counts as not found. The first x is
    // vertex 0's raw value even if that vertex was skipped above.
    if (kept && minX < maxX) *out = {true, xyz[0], minX, maxX, minY, maxY};
    return true;
}

}  // namespace

// Frame 0 gives 0, frame 45 gives 1 and frame 89 about 0.02. Taking the remainder before the
// conversion keeps the float exact for large counters.
float TopScreenHintPulse(std::uint32_t frameCounter) {
    const float t = static_cast<float>(frameCounter % 90);
    return t < 45.0f ? t / 45.0f : 2.0f - t / 45.0f;
}

bool ReadTopScreenItemsHintCursorBounds(const NativeA32Memory& memory, TopScreenItemsHintCursorBounds* out,
                                        std::string* error) {
    if (out == nullptr) return Fail(error, "TopScreen Items hint bounds output is null");
    *out = {};
    if (error != nullptr) error->clear();
    std::uint32_t hintOwner = 0;
    std::uint32_t modelOwner = 0;
    if (!Read(memory, kItemsHintOwner, &hintOwner) || !Read(memory, kItemsModelOwner, &modelOwner)) {
        return Fail(error, "cannot read the native Items hint owner");
    }
    // The hint owner serves just as a presence test; the vertices are reached through the model
    // owner.
    if (hintOwner == 0 || !Usable(modelOwner)) return true;
    CursorQuadBounds quads;
    if (!ScanCursorQuads(memory, modelOwner, &quads, error)) return false;
    if (!quads.found) return true;
    // The shift depends on where the first quad starts: bounds 100 to 140 with a first x of 100
    // give a centre of 120 + 84 = 204. The offsetX field keeps its default of 80 in both cases.
    const float offset = quads.firstX < 256.0f ? 84.0f : 80.0f;
    out->centerX = (quads.minX + quads.maxX) / 2.0f + offset;
    out->minY = quads.minY;
    out->maxY = quads.maxY;
    out->width = quads.maxX - quads.minX;
    out->valid = true;
    return true;
}

bool ReadTopScreenGearCursorBounds(const NativeA32Memory& memory, TopScreenItemsHintCursorBounds* out,
                                   std::string* error) {
    if (out == nullptr) return Fail(error, "TopScreen Gear cursor bounds output is null");
    *out = {};
    std::uint32_t owner = 0;
    if (!Read(memory, kGearCursorOwner, &owner)) return Fail(error, "cannot read the native Gear cursor owner");
    if (owner == 0) return true;
    CursorQuadBounds quads;
    if (!ScanCursorQuads(memory, owner, &quads, error)) return false;
    if (!quads.found) return true;
    out->centerX = (quads.minX + quads.maxX) / 2.0f + 40.0f;
    out->minY = quads.minY;
    out->maxY = quads.maxY;
    out->width = quads.maxX - quads.minX;
    // Replaces the default of 80, so the horizontal limits in BuildTopScreenItemsHintGeometry move
    // with the gear page's shift.
    out->offsetX = 40.0f;
    out->valid = true;
    return true;
}

// Combines tables 0 and 2 for x, and table 1 plus half of table 3 for y. Values 100, 50, 30 and 20
// give x = 130 + 12.13 - 2 + 40 = 180.13 and y = 60. The outputs are written after all four reads
// succeed, so a failure leaves them unchanged.
bool ReadTopScreenGearHoldRingCenter(const NativeA32Memory& memory, std::uint32_t slot, float* x, float* y) {
    if (slot > 26 || x == nullptr || y == nullptr) return false;
    float v[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!Read(memory, kGearSlotTables[i] + 4ull * slot, &v[i]) || !std::isfinite(v[i])) return false;
    }
    *x = (v[0] + v[2]) + kRingOuterRadius - 2.0f + 40.0f;
    *y = v[3] * 0.5f + v[1];
    return true;
}

void AdvanceTopScreenItemsHintState(TopScreenItemsHintRuntimeState& s, const TopScreenItemsHintCursorBounds& b) {
    // Counts unusable captures too, so the pulse phase does not restart when the cursor
    // disappears.
    ++s.frameCounter;
    s.valid = b.valid;
    s.centerX = b.centerX;
    s.minY = b.minY;
    s.maxY = b.maxY;
    s.width = b.width;
    s.offsetX = b.offsetX;
    const bool usable = b.valid && std::isfinite(b.centerX) && std::isfinite(b.minY) && std::isfinite(b.maxY) &&
                        b.width > 0.0f && std::isfinite(b.width);
    if (!usable) {
        s.valid = false;
        s.lastCenterX = 0.5f;
        s.lastMinY = 0.5f;
        s.stableFrames = 0;
        s.tracking = false;
        return;
    }
    // The comparison is with the position where the rest began, not with the previous capture, so
    // slow drift adds up: at 0.2 per capture the third step reaches 0.6 and restarts the count.
    if (s.tracking && std::fabs(s.centerX - s.lastCenterX) <= 0.5f && std::fabs(s.minY - s.lastMinY) <= 0.5f) {
        // The cap of 102 is the 90-frame wait plus the 12-frame fade, and it keeps the 16-bit
        // counter from wrapping and hiding the hint.
        s.stableFrames = static_cast<std::uint16_t>(std::min<int>(s.stableFrames + 1, 102));
    } else {
        s.stableFrames = 0;
        s.lastCenterX = s.centerX;
        s.lastMinY = s.minY;
        s.tracking = true;
    }
}

TopScreenItemsHintGeometry BuildTopScreenItemsHintGeometry(const TopScreenItemsHintRuntimeState& s, bool enabled) {
    TopScreenItemsHintGeometry g;
    if (!enabled || !s.valid || s.stableFrames < 90) return g;
    const float w = s.width * 0.8f;
    // A quarter of the width keeps the 64 by 16 source in proportion: a model 40 wide gives text
    // 32 by 8, an icon of 11.6 and a total of 46.6.
    const float text = w / 4.0f;
    const float icon = 1.45f * text;
    const float total = w + 3.0f + icon;
    // The hint moves above the model when it would pass 224: with a text height of 8, maxY 215
    // gives 227, so y becomes minY - 16.
    const float y = s.maxY + 4.0f + text > 224.0f ? s.minY - text - 8.0f : s.maxY;
    const float x0 = std::max(s.offsetX - 80.0f, s.centerX - total / 2.0f);
    const float right = s.offsetX + 318.0f;
    // The right limit is applied last and wins over the left one if the hint is too wide for both.
    const float x = x0 + total > right ? right - total : x0;
    float alpha = 0.73f + 0.27f * TopScreenHintPulse(s.frameCounter);
    const int fade = s.stableFrames - 90;
    // Alpha starts at 0 on stable frame 90, is halved at 96 and reaches the full pulse value at
    // 102.
    if (fade < 12) alpha *= static_cast<float>(fade) / 12.0f;
    g.valid = true;
    g.pieces[0] = {true, {x, y, w, text}, {277.0f, 222.0f, 64.0f, 16.0f}, alpha};
    g.pieces[1] = {true, {x + w + 3.0f, y + (text - icon) / 2.0f, icon, icon}, {344.0f, 222.0f, 16.0f, 16.0f}, alpha};
    return g;
}

std::size_t AppendTopScreenItemsHintPresentation(const TopScreenItemsHintGeometry& g,
                                                 const tavro::ui::UiTextureIdentity& texture,
                                                 std::vector<tavro::ui::UiPrimitive>& out) {
    if (!g.valid || texture.semantic.empty()) return 0;
    std::size_t appended = 0;
    for (std::uint32_t i = 0; i < g.pieces.size(); ++i) {
        const TopScreenItemsHintPiece& piece = g.pieces[i];
        if (!piece.enabled) continue;
        tavro::ui::UiPrimitive p;
        p.subsystem = tavro::ui::UiSubsystem::Items;
        p.role = static_cast<tavro::ui::UiPrimitiveRole>(19);
        p.ownerGuestAddress = 0x005E0E6C;
        p.elementIndex = i;
        p.texture = texture;
        p.destination = piece.destination;
        // Source rectangles are in atlas pixels, so they are divided by 512 and 256 to get
        // normalised coordinates: x 277 becomes about 0.541.
        p.source = {piece.source.x / 512.0f, piece.source.y / 256.0f, piece.source.width / 512.0f,
                    piece.source.height / 256.0f};
        p.color = {1.0f, 1.0f, 1.0f, piece.alpha};
        p.layer = 15;
        out.push_back(std::move(p));
        ++appended;
    }
    return appended;
}

}  // namespace TavroNativeGame
