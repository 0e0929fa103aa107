/*
 * Lifts quads near one HUD point out of up to two guest renderers and shifts the originals so
 * their centres land at (500, 300). The public function follows the quest model owner word to the
 * main renderer and the first child's renderer, and hands each to CopyFrom, which appends to the
 * same output vector. Within a renderer all reads come before the first write, so a failed read
 * leaves that renderer's positions untouched.
 */
#include "tavro_native/ui/topscreen_quest_b_copies.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::GuestOffset;
using topscreen_hud::ReadAt;
using topscreen_hud::kQuestModelOwner;

constexpr std::uint32_t kMaxQuads = 8;

// A quad waiting to be written back: three floats for each of four vertices, of which only the
// first two, x and y, are changed.
struct Pending {
    std::uint32_t address = 0;
    std::array<float, 12> positions{};
};

template <std::size_t N>
bool ReadFloats(NativeA32Memory& memory, std::uint32_t base, std::uint64_t offset, std::array<float, N>& out) {
    std::uint32_t address = 0;
    std::array<std::uint8_t, 4 * N> raw{};
    if (!GuestOffset(base, offset, &address) || !memory.ReadBytes(address, raw)) return false;
    std::memcpy(out.data(), raw.data(), raw.size());
    return true;
}

// Copies the quads of one renderer lying within `tolerance` of the anchor; every quad is read before
// the first is written.
bool CopyFrom(NativeA32Memory& memory, std::uint32_t renderer, float width, float height, bool fromChild,
              float anchorX, float anchorY, float tolerance, std::vector<TopScreenQuestCopiedQuad>& out) {
    std::uint32_t count = 0, positions = 0, texcoords = 0, colors = 0, offsets = 0;
    std::uint32_t widthBits = 0, heightBits = 0;
    if (!ReadAt(memory, renderer, 0, &count) || !ReadAt(memory, renderer, 4, &widthBits) ||
        !ReadAt(memory, renderer, 8, &heightBits) || !ReadAt(memory, renderer, 12, &positions) ||
        !ReadAt(memory, renderer, 20, &texcoords) || !ReadAt(memory, renderer, 24, &colors) ||
        !ReadAt(memory, renderer, 28, &offsets)) {
        return false;
    }
    // The size is compared exactly and serves to recognise the expected renderer. A mismatch
    // returns true, so the caller goes on to the child instead of failing.
    if (std::bit_cast<float>(widthBits) != width || std::bit_cast<float>(heightBits) != height || count < 1 ||
        count > kMaxQuads || positions == 0 || texcoords == 0 || colors == 0 || offsets == 0) {
        return true;
    }
    std::vector<Pending> moves;
    std::vector<TopScreenQuestCopiedQuad> copies;
    for (std::uint32_t q = 0; q < count; ++q) {
        Pending pending;
        std::array<float, 2> offset{};
        std::array<float, 8> uv{};
        std::array<float, 16> color{};
        // Strides per quad: 48 bytes for four 3-float positions, 8 for one shared x/y offset, 32
        // for four texture pairs and 64 for four 4-float colours.
        if (!GuestOffset(positions, 48ull * q, &pending.address) ||
            !ReadFloats(memory, positions, 48ull * q, pending.positions) ||
            !ReadFloats(memory, offsets, 8ull * q, offset) || !ReadFloats(memory, texcoords, 32ull * q, uv) ||
            !ReadFloats(memory, colors, 64ull * q, color)) {
            return false;
        }
        TopScreenQuestCopiedQuad copy;
        float cx = 0.0f, cy = 0.0f;
        for (std::size_t v = 0; v < 4; ++v) {
            copy.positions[v] = {pending.positions[3 * v] + offset[0], pending.positions[3 * v + 1] + offset[1]};
            copy.texcoords[v] = {uv[2 * v], uv[2 * v + 1]};
            cx += 0.25f * copy.positions[v][0];
            cy += 0.25f * copy.positions[v][1];
        }
        // Written as negated comparisons so that a NaN centre is skipped too.
        if (!(std::fabs(cx - anchorX) <= tolerance) || !(std::fabs(cy - anchorY) <= tolerance)) continue;
        copy.color = {color[0], color[1], color[2], color[3]};
        copy.from_child = fromChild;
        copies.push_back(copy);
        for (std::size_t v = 0; v < 4; ++v) {
            // The centre already includes the quad's offset, which stays in guest memory. With a
            // stored centre x of 90 and an offset of 100, cx is 190, the shift is 310, and 400 +
            // 100 gives 500.
            pending.positions[3 * v] += 500.0f - cx;
            pending.positions[3 * v + 1] += 300.0f - cy;
        }
        moves.push_back(pending);
    }
    for (const Pending& move : moves) {
        if (!memory.WriteBytes(move.address, std::bit_cast<std::array<std::uint8_t, 48>>(move.positions))) return false;
    }
    out.insert(out.end(), copies.begin(), copies.end());
    return true;
}

}  // namespace

bool CaptureTopScreenQuestBButtonCopies(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                        std::vector<TopScreenQuestCopiedQuad>* out, std::string* error) {
    if (out == nullptr) return Fail(error, "missing Quest B copy output");
    out->clear();
    std::uint32_t owner = 0;
    if (!memory.Read32(kQuestModelOwner, &owner)) return Fail(error, "cannot read TopScreen Quest model owner");
    // No owner means there is nothing to copy: success with an empty output.
    if (owner == 0) return true;
    std::uint32_t mainRenderer = 0, childCount = 0, child = 0, childRenderer = 0;
    if (!ReadAt(memory, owner, 0x10C, &mainRenderer) || !ReadAt(memory, owner, 0x224, &childCount) ||
        !ReadAt(memory, owner, 12, &child) || (child != 0 && !ReadAt(memory, child, 8, &childRenderer))) {
        return Fail(error, "cannot read TopScreen Quest B renderers");
    }
    // One anchor for both HUD layouts.
    const float s = config.hud_scale;
    // At scale 1 with no margins the anchor is (248, 24) and the tolerance 24, so centres from 224
    // to 272 in x and 0 to 48 in y are taken.
    const float anchorX = -152.0f * s + 400.0f - static_cast<float>(config.hud_margin_x);
    const float anchorY = static_cast<float>(config.hud_margin_y) + 24.0f * s;
    const float tolerance = 24.0f * s;
    const bool copied =
        mainRenderer != 0 && CopyFrom(memory, mainRenderer, 512.0f, 512.0f, false, anchorX, anchorY, tolerance, *out) &&
        (childCount == 0 || childRenderer == 0 ||
         CopyFrom(memory, childRenderer, 256.0f, 128.0f, true, anchorX, anchorY, tolerance, *out));
    if (!copied) return Fail(error, "cannot copy the TopScreen Quest B quads");
    return true;
}

}  // namespace TavroNativeGame
