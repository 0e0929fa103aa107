/*
 * Moves the title's map towards the right edge of the wide screen by rewriting position words in
 * guest memory, then shifts its indicators by the same amount. A call first runs the layer
 * suppression and updates the quest gate, and stops there if a pause tab word is nonzero or there
 * is no map. The projection state must persist between calls, because it pairs the title's own
 * value of each word with the value written over it.
 */
#include "tavro_native/ui/topscreen_pause_projection.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::GuestOffset;
using topscreen_hud::kPauseTabWords;
using topscreen_hud::kPlayStateContext;
using topscreen_hud::ReadAt;
using topscreen_hud::kQuestModelOwner;
using Tracked = TopScreenPauseProjectionState::TrackedPosition;

constexpr std::uint32_t kMapRoot = 0x4FDA84;
constexpr std::uint32_t kTouchButtons = 0x50AF68;
constexpr std::uint32_t kIndicatorRoots[4] = {0x4FDA8C, 0x4FDA90, 0x4FDA94, 0x4FDA98};
constexpr std::uint32_t kLayoutWord = 0x4FDABC;
constexpr std::uint32_t kInsetByte = 0x587966;
constexpr float kHiddenOffset = 3000.0f;
constexpr float kDisplacedLimit = 1500.0f;
constexpr float kIndicatorEdge = 400.0f;
// Also the slot stride in projection.icons: group 2, entry 5 uses slot 133.
constexpr std::uint32_t kIndicatorsPerGroup = 64;

// The value to project from: the title's own while the word still holds what was written there,
// else the word as it is now, which becomes the tracked value.
float Resolve(Tracked& tracked, std::uint32_t address, std::uint32_t current) {
    // An indicator at 200 with an offset of 121 is written as 321. If the word still reads 321 on
    // the next call, 200 is returned and the result is 321 again, not 442. If the title has stored
    // 210 meanwhile, 210 becomes the new base.
    if (tracked.valid && tracked.address == address && current == tracked.written) {
        return std::bit_cast<float>(tracked.guest_value);
    }
    tracked.address = address;
    tracked.guest_value = current;
    tracked.valid = true;
    return std::bit_cast<float>(current);
}

// Special means mode 3, variant 2 and a nonzero word reached through the context's extension
// pointer. A null pointer on the way gives false with success; only failed reads return false.
bool ReadSpecialMode(NativeA32Memory& memory, std::uint32_t context, bool* special, std::string* error) {
    *special = false;
    if (context == 0) return true;
    std::uint8_t mode = 0, variant = 0;
    if (!ReadAt(memory, context, topscreen_hud::kSceneModeOffset, &mode) ||
        !ReadAt(memory, context, topscreen_hud::kSceneVariantOffset, &variant)) {
        return Fail(error, "cannot read pause projection scene mode");
    }
    if (mode != 3 || variant != 2) return true;
    std::uint32_t extension = 0;
    if (!ReadAt(memory, context, topscreen_hud::kPlayerOffset, &extension)) {
        return Fail(error, "cannot read pause projection extension");
    }
    if (extension == 0) return true;
    std::uint32_t owner = 0;
    if (!ReadAt(memory, extension, 0x12B8, &owner)) return Fail(error, "cannot read pause projection nested owner");
    *special = owner != 0;
    return true;
}

bool ProjectIndicators(NativeA32Memory& memory, TopScreenPauseProjectionState& projection, std::string* error) {
    for (std::uint32_t i = 0; i < 4; ++i) {
        std::uint32_t root = 0;
        if (!memory.Read32(kIndicatorRoots[i], &root)) return Fail(error, "cannot read minimap indicator renderer root");
        if (root == 0) continue;
        std::uint32_t count = 0, renderer = 0;
        if (!ReadAt(memory, root, 12, &count) || !ReadAt(memory, root, 8, &renderer)) {
            return Fail(error, "cannot read minimap indicator renderer");
        }
        // A count above 64 would run into the next group's slots, so such a group is skipped
        // whole. An empty or missing group is skipped too, without failing the call.
        if (count < 1 || count > kIndicatorsPerGroup || renderer == 0) continue;
        std::uint32_t stream = 0;
        if (!ReadAt(memory, renderer, 28, &stream)) return Fail(error, "cannot read minimap indicator position stream");
        if (stream == 0) continue;
        for (std::uint32_t j = 0; j < count; ++j) {
            std::uint32_t address = 0, current = 0;
            if (!GuestOffset(stream, 8ull * j, &address) || !memory.Read32(address, &current)) {
                return Fail(error, "cannot read minimap indicator position");
            }
            Tracked& tracked = projection.icons[kIndicatorsPerGroup * i + j];
            // The edge test uses the title's value, not the moved one: 350 shifted to 430 resolves
            // to 350 on the next call and is moved again.
            const float x = Resolve(tracked, address, current);
            // Already beyond the old screen's edge: the title placed it there itself.
            if (x >= kIndicatorEdge) continue;
            // Hidden indicators are parked at 400 instead of moving down with the map; the tracked
            // value brings them back once the map is visible.
            const float moved = projection.visible ? x + projection.offset_x : kIndicatorEdge;
            tracked.written = std::bit_cast<std::uint32_t>(moved);
            if (!memory.Write32(address, tracked.written)) return Fail(error, "cannot write minimap indicator position");
        }
    }
    return true;
}

}  // namespace

bool ApplyTopScreenPauseProjection(NativeA32Memory& memory, TopScreenPauseProjectionState& projection,
                                   std::string* error, const TopScreenUiConfig* config) {
    // Cleared first, so an early return leaves no gate or offset from the previous call.
    projection.quest_gate = false;
    projection.offset_x = 0.0f;
    projection.offset_y = 0.0f;
    if (!ApplyTopScreenSystemMenuLayerSuppression(memory, nullptr, error)) return false;

    std::uint32_t root = 0, touch = 0, context = 0, questOwner = 0;
    if (!memory.Read32(kMapRoot, &root) || !memory.Read32(kTouchButtons, &touch) ||
        !memory.Read32(kPlayStateContext, &context) || !memory.Read32(kQuestModelOwner, &questOwner)) {
        return Fail(error, "cannot read pause projection roots");
    }
    bool special = false;
    if (!ReadSpecialMode(memory, context, &special, error)) return false;
    // Set before the tab and map checks, so it is current even when the map is not moved.
    projection.quest_gate = questOwner != 0 && (special || touch == 11);

    for (const std::uint32_t word : kPauseTabWords) {
        std::uint32_t tab = 0;
        if (!memory.Read32(word, &tab)) return Fail(error, "cannot read pause page states");
        if (tab != 0) return true;
    }
    if (root == 0) return true;
    std::uint32_t vertices = 0, position = 0;
    if (!ReadAt(memory, root, 12, &vertices) || !ReadAt(memory, root, 28, &position)) {
        return Fail(error, "cannot read pause projection owners");
    }
    if (vertices == 0 || position == 0) return true;

    std::uint32_t x1Bits = 0, x4Bits = 0, xBits = 0, yBits = 0, layout = 0;
    std::uint8_t inset = 0;
    if (!ReadAt(memory, vertices, 0, &x1Bits) || !ReadAt(memory, vertices, 36, &x4Bits) ||
        !ReadAt(memory, position, 0, &xBits) || !ReadAt(memory, position, 4, &yBits) ||
        !memory.Read32(kLayoutWord, &layout) || !memory.Read8(kInsetByte, &inset)) {
        return Fail(error, "cannot read pause projection values");
    }
    const float x1 = std::bit_cast<float>(x1Bits), x4 = std::bit_cast<float>(x4Bits);
    float x = Resolve(projection.map_x, position, xBits);
    float y = Resolve(projection.map_y, position + 4, yBits);
    // A map left displaced (a hidden map whose record was lost) is brought back.
    if (y >= kDisplacedLimit) {
        y -= kHiddenOffset;
        // The tracked value is corrected too: 3020 becomes 20, and later calls start from 20.
        projection.map_y.guest_value = std::bit_cast<std::uint32_t>(y);
    }
    // The two x values may come in either order; equal ones give no width and so no horizontal
    // shift.
    const float right = std::max(x1, x4), left = std::min(x1, x4);
    if (right > left) {
        const float edge = layout == 1 ? 425.0f : 438.0f;
        const float margin = config != nullptr ? static_cast<float>(config->hud_margin_x) : 4.0f;
        const float insetWidth = inset != 0 ? 36.0f : 0.0f;
        // With edges 0 and 100, x = 200, layout 1, no inset and margin 4, the offset is 425 - 300
        // - 4 = 121, putting the right edge at 421. A nonzero inset byte makes these 85 and 385.
        projection.offset_x = edge - (right + x) - insetWidth - margin;
        x += projection.offset_x;
    }
    if (!projection.visible) {
        y += kHiddenOffset;
        projection.offset_y = kHiddenOffset;
    }
    projection.map_x.written = std::bit_cast<std::uint32_t>(x);
    projection.map_y.written = std::bit_cast<std::uint32_t>(y);
    if (!memory.Write32(position, projection.map_x.written) || !memory.Write32(position + 4, projection.map_y.written)) {
        return Fail(error, "cannot write pause projection values");
    }
    // Runs last because visible indicators need the offset_x computed above.
    return ProjectIndicators(memory, projection, error);
}

}  // namespace TavroNativeGame
