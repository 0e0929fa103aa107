/*
 * Recentres and rescales groups of quads in the render buffers of the quest model owner and its
 * children. TransformTopScreenModelRegion does the work for both entry points: it selects quads by
 * centre and maps them around their common mean onto a target. The submit step sends the main
 * renderer's quads away and places the children at the HUD anchor. The draw step adjusts the first
 * child behind a set of gates and marks the projection state so that it is not scaled twice.
 */
#include "tavro_native/ui/topscreen_quest_models.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>
#include <vector>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::GuestOffset;
using topscreen_hud::ReadAt;
using topscreen_hud::kQuestModelOwner;

constexpr std::uint32_t kMainRenderer = 0x10C;
constexpr std::uint32_t kChildCount = 0x224;
constexpr std::uint32_t kChildOwners = 12;
constexpr std::uint32_t kDrawState = 0x428;
// Limits how many child slots are visited, whatever count guest memory holds.
constexpr std::uint32_t kMaxChildren = 64;

struct RegionQuad {
    std::uint32_t address = 0;
    std::array<float, 12> positions{};
    float offset_x = 0.0f;
    float offset_y = 0.0f;
};

// The buffer holds 48 bytes, so `out` may have at most 12 floats, which is one quad's positions.
bool ReadFloats(NativeA32Memory& memory, std::uint32_t address, std::span<float> out) {
    std::array<std::uint8_t, 48> raw{};
    const std::size_t bytes = out.size() * 4;
    if (!memory.ReadBytes(address, std::span(raw).first(bytes))) return false;
    std::memcpy(out.data(), raw.data(), bytes);
    return true;
}

}  // namespace

// At scale 1 with no margins this gives (358, 68) for Restoration and (248, 24) otherwise. The x
// margin pulls left from the 400 edge, the y margin pushes down. Both pointers must be valid.
void TopScreenQuestModelAnchor(const TopScreenUiConfig& config, float* x, float* y) {
    const bool restoration = config.hud_layout == TopScreenHudLayout::Restoration;
    const float a = restoration ? -42.0f : -152.0f;
    const float b = restoration ? 68.0f : 24.0f;
    const float s = config.hud_scale;
    *x = a * s + 400.0f - static_cast<float>(config.hud_margin_x);
    *y = b * s + static_cast<float>(config.hud_margin_y);
}

bool TransformTopScreenModelRegion(NativeA32Memory& memory, std::uint32_t buffer,
                                   const TopScreenModelRegionTransform& transform, TopScreenModelRegionStats* stats,
                                   std::string* error) {
    TopScreenModelRegionStats local;
    TopScreenModelRegionStats& s = stats != nullptr ? *stats : local;
    // Cleared first and filled only at the end, so every early return, success or failure, reports
    // zeros.
    s = {};
    if (buffer == 0) return true;
    std::uint32_t count = 0, positions = 0, offsets = 0;
    if (!ReadAt(memory, buffer, 0, &count) || !ReadAt(memory, buffer, 12, &positions) ||
        !ReadAt(memory, buffer, 28, &offsets)) {
        return Fail(error, "cannot read TopScreen model-region render-buffer header");
    }
    // A header with an unusable count or stream is treated as nothing to do, not as an error.
    if (count < 1 || count > 255 || positions == 0 || offsets == 0) return true;

    // Selection is a pass of its own because the mean needs every chosen quad, and it keeps all
    // reads ahead of the first write.
    std::vector<RegionQuad> selected;
    float sumX = 0.0f, sumY = 0.0f;
    for (std::uint32_t q = 0; q < count; ++q) {
        RegionQuad quad;
        std::uint32_t offsetAddress = 0;
        std::array<float, 2> offset{};
        if (!GuestOffset(positions, 48ull * q, &quad.address) || !ReadFloats(memory, quad.address, quad.positions) ||
            !GuestOffset(offsets, 8ull * q, &offsetAddress) || !ReadFloats(memory, offsetAddress, offset)) {
            return Fail(error, "cannot read TopScreen model-region streams");
        }
        quad.offset_x = offset[0];
        quad.offset_y = offset[1];
        float cx = quad.offset_x, cy = quad.offset_y;
        for (std::size_t v = 0; v < 4; ++v) {
            cx += 0.25f * quad.positions[3 * v];
            cy += 0.25f * quad.positions[3 * v + 1];
        }
        // Bounds are exclusive and y has no upper limit. A NaN centre fails the test and is
        // skipped.
        if (!(transform.min_x < cx && cx < transform.max_x && cy > transform.min_y)) continue;
        sumX += cx;
        sumY += cy;
        selected.push_back(quad);
    }
    std::uint32_t written = 0;
    if (!selected.empty()) {
        // One mean serves the whole group, so the quads keep their arrangement relative to each
        // other. The empty check above prevents a division by zero.
        const float meanX = sumX / static_cast<float>(selected.size());
        const float meanY = sumY / static_cast<float>(selected.size());
        for (RegionQuad& quad : selected) {
            for (std::size_t v = 0; v < 4; ++v) {
                float& x = quad.positions[3 * v];
                float& y = quad.positions[3 * v + 1];
                // The offset is added to work in screen space and removed again because it is
                // stored separately. With x 310, offset 20, mean 350, scale 0.6 and target 248:
                // (330 - 350) * 0.6 + 248 = 236, stored as 216.
                x = ((x + quad.offset_x - meanX) * transform.scale + transform.target_x) - quad.offset_x;
                y = ((y + quad.offset_y - meanY) * transform.scale + transform.target_y) - quad.offset_y;
            }
            const auto raw = std::bit_cast<std::array<std::uint8_t, 48>>(quad.positions);
            if (!memory.WriteBytes(quad.address, raw)) return Fail(error, "cannot write TopScreen model-region positions");
            written += 4;
        }
    }
    s = {true, count, static_cast<std::uint32_t>(selected.size()), written};
    return true;
}

bool ApplyTopScreenQuestSubmitModelTransforms(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                              TopScreenQuestModelTransformStats* stats, std::string* error) {
    TopScreenQuestModelTransformStats local;
    TopScreenQuestModelTransformStats& s = stats != nullptr ? *stats : local;
    s = {};
    std::uint32_t owner = 0;
    if (!memory.Read32(kQuestModelOwner, &owner)) return Fail(error, "cannot read TopScreen Quest model owner");
    if (owner == 0) return true;
    std::uint32_t mainRenderer = 0;
    if (!ReadAt(memory, owner, kMainRenderer, &mainRenderer)) {
        return Fail(error, "cannot read TopScreen Quest main model renderer");
    }
    // The page's lower-right models leave the screen.
    TopScreenModelRegionStats main;
    // Scale 1 makes this a pure shift: quads centred between x 300 and 430 and below y 140 move
    // together until their mean is (500, 300).
    if (!TransformTopScreenModelRegion(memory, mainRenderer, {300.0f, 430.0f, 140.0f, 500.0f, 300.0f, 1.0f}, &main,
                                       error)) {
        return false;
    }
    std::uint32_t count = 0;
    if (!ReadAt(memory, owner, kChildCount, &count)) return Fail(error, "cannot read TopScreen Quest child-model count");
    std::uint32_t children = 0, adjusted = 0;
    // Read as signed, so a word with the top bit set skips the loop instead of running it up to
    // the cap.
    if (static_cast<std::int32_t>(count) > 0) {
        // Every child gets the same target, but each is centred on the mean of its own selected
        // quads.
        TopScreenModelRegionTransform child{300.0f, 430.0f, 140.0f, 0.0f, 0.0f, 0.6f * config.hud_scale};
        TopScreenQuestModelAnchor(config, &child.target_x, &child.target_y);
        for (std::uint32_t i = 0; i < std::min(count, kMaxChildren); ++i) {
            std::uint32_t childOwner = 0;
            if (!ReadAt(memory, owner, kChildOwners + 4ull * i, &childOwner)) {
                return Fail(error, "cannot read TopScreen Quest child-model owner");
            }
            // An empty slot is passed over, and later slots are still visited.
            if (childOwner == 0) continue;
            std::uint32_t renderer = 0;
            if (!ReadAt(memory, childOwner, 8, &renderer)) {
                return Fail(error, "cannot read TopScreen Quest child-model renderer");
            }
            TopScreenModelRegionStats region;
            if (!TransformTopScreenModelRegion(memory, renderer, child, &region, error)) return false;
            // Counts each child owner found, even one with a zero renderer; `adjusted` counts only
            // those whose vertices were written.
            ++children;
            if (region.vertices_written != 0) ++adjusted;
        }
    }
    s = {main.vertices_written != 0 ? 1u : 0u, children, adjusted, 0};
    return true;
}

bool ApplyTopScreenQuestDrawModelTransform(NativeA32Memory& memory, std::uint32_t context,
                                           const TopScreenUiConfig& config, TopScreenPauseProjectionState& projection,
                                           TopScreenQuestModelTransformStats* stats, std::string* error) {
    if (stats != nullptr) *stats = {};
    // The transform works on current positions, so a second run at HUD scale 1 would shrink the
    // model to 0.7 * 0.7 = 0.49.
    if (context == 0 || projection.model_adjusted) return true;
    std::uint8_t mode = 0, variant = 0;
    std::uint32_t extension = 0;
    if (!ReadAt(memory, context, topscreen_hud::kSceneModeOffset, &mode) ||
        !ReadAt(memory, context, topscreen_hud::kSceneVariantOffset, &variant) ||
        !ReadAt(memory, context, topscreen_hud::kPlayerOffset, &extension)) {
        return Fail(error, "cannot read TopScreen Quest draw scene context");
    }
    if (mode != 3 || variant != 2 || extension == 0) return true;
    std::uint32_t gates[6] = {};
    const std::uint32_t gateWords[6] = {0x5043F0, 0x50A530, 0x50AF68, kQuestModelOwner, 0x588E3C, 0x4FC6A0};
    for (int i = 0; i < 6; ++i) {
        if (!memory.Read32(gateWords[i], &gates[i])) return Fail(error, "cannot read TopScreen Quest draw gates");
    }
    // Gates 0, 2 and 3 must be non-zero and 1, 4 and 5 zero. Gate 3 doubles as the owner pointer
    // used next, so its check also guards the reads below.
    if (gates[0] == 0 || gates[1] != 0 || gates[2] == 0 || gates[3] == 0 || gates[4] != 0 || gates[5] != 0) return true;
    const std::uint32_t owner = gates[3];
    std::uint32_t drawState = 0, child = 0;
    if (!ReadAt(memory, owner, kDrawState, &drawState) || !ReadAt(memory, owner, kChildOwners, &child)) {
        return Fail(error, "cannot read TopScreen Quest draw-model owner");
    }
    if ((drawState != 5 && drawState != 6) || child == 0) return true;
    std::uint32_t renderer = 0;
    if (!ReadAt(memory, child, 8, &renderer)) return Fail(error, "cannot read TopScreen Quest draw-model renderer");
    if (renderer == 0) return true;
    const float s = config.hud_scale;
    // The bounds are wide enough to take the whole model, unlike the lower-right region used at
    // submit.
    TopScreenModelRegionTransform transform{-9999.0f, 9999.0f, -9999.0f, 0.0f, 0.0f, 0.7f * s};
    TopScreenQuestModelAnchor(config, &transform.target_x, &transform.target_y);
    // The nudge grows with the HUD scale. At scale 1 without margins the non-Restoration target
    // becomes (256, 34).
    transform.target_x += 8.0f * s;
    transform.target_y += 10.0f * s;
    TopScreenModelRegionStats region;
    if (!TransformTopScreenModelRegion(memory, renderer, transform, &region, error)) return false;
    // Set only once the transform has succeeded, even if it selected no quads. The earlier returns
    // leave the flag clear, so a later call can still do the work.
    projection.model_adjusted = true;
    if (stats != nullptr) *stats = {0, 0, 0, region.vertices_written != 0 ? 1u : 0u};
    return true;
}

}  // namespace TavroNativeGame
