/*
 * Turns pause-page and file-select state into draw primitives. For each decoration, readers or
 * builders fill a plain struct, then an Append function adds primitives to the end of the caller's
 * vector and returns how many it added, or 0 when the texture's semantic is empty. Nothing is kept
 * between calls, so a change in guest memory shows only after a fresh read.
 */
#include "tavro_native/ui/topscreen_pause_decorations.h"

#include <algorithm>

#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/topscreen_hud_primitive.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

constexpr std::uint32_t kPauseEdgeOwner = 0x5CD1E0;
constexpr std::uint32_t kTabHintOwner = 0x5D4A0C;
constexpr std::uint32_t kFileSelectStripOwner = 0x5CD64C;
constexpr float kPageWidening = 1.25f;  // the 320-unit pause page on the 400-unit canvas
constexpr float kEdgeSheet = 256.0f;

}  // namespace

// In scene mode 3 with sequence 1 or 2, a 20-frame ramp replaces the caller's progress and the
// fade byte lowers alpha; otherwise both are used as passed. The same e drives slide and fade, so
// the strips brighten as they arrive.
TopScreenPauseEdgeGeometry BuildTopScreenPauseEdgeGeometry(bool context_present, std::uint8_t scene_mode,
                                                           std::uint32_t scene_sequence, std::uint8_t fade_byte,
                                                           int transition_frames, float progress, float alpha,
                                                           bool hide_right_strip, bool hide_both_strips) {
    float e = progress;
    float a = alpha;
    if (context_present && scene_mode == 3 && (scene_sequence == 1 || scene_sequence == 2)) {
        e = std::min(1.0f, static_cast<float>(transition_frames) * 0.05f);
        a = a * std::max(0.0f, 1.0f - static_cast<float>(fade_byte) / 255.0f);
    }
    // At e = 0 the right strip starts at 320 and the left one at -32, both just off the page; at e
    // = 0.5 they sit at 304 and -16.
    const float slide = (1.0f - e) * 32.0f;
    TopScreenPauseEdgeGeometry g;
    // A hidden strip gets zero width but keeps its slot, so two primitives are still appended.
    const float leftWidth = hide_both_strips ? 0.0f : 32.0f;
    const float rightWidth = hide_both_strips || hide_right_strip ? 0.0f : 32.0f;
    g.positions = {{{288.0f + slide, 0.0f}, {-slide, 0.0f}}};
    g.sizes = {{{rightWidth, 240.0f}, {leftWidth, 240.0f}}};
    g.texel_origins = {{{192.0f, 0.0f}, {256.0f, 0.0f}}};
    // The negative width makes the left strip read from texel 256 back to 192, mirroring the right
    // one.
    g.texel_sizes = {{{64.0f, 240.0f}, {-64.0f, 240.0f}}};
    // Alpha 1, 10 frames and fade byte 51 give e = 0.5, a = 0.8 and a fade of 0.4.
    g.fade = std::min(1.0f, a * e);
    return g;
}

std::size_t AppendTopScreenPauseEdgePresentation(const TopScreenPauseEdgeGeometry& g, const UiTextureIdentity& texture,
                                                 std::vector<UiPrimitive>& out) {
    if (texture.semantic.empty()) return 0;
    for (std::uint32_t s = 0; s < 2; ++s) {
        // Widening takes the right strip's resting x from 288 to 360 and its width from 32 to 40,
        // so it ends at 400.
        UiPrimitive p = HudPrimitive(texture, 13, kPauseEdgeOwner, s, 14,
                                     {g.positions[s][0] * kPageWidening, g.positions[s][1],
                                      g.sizes[s][0] * kPageWidening, g.sizes[s][1]},
                                     {});
        p.source = {g.texel_origins[s][0] / kEdgeSheet, g.texel_origins[s][1] / kEdgeSheet,
                    g.texel_sizes[s][0] / kEdgeSheet, g.texel_sizes[s][1] / kEdgeSheet};
        p.color = {g.fade, g.fade, g.fade, 1.0f};
        out.push_back(std::move(p));
    }
    return 2;
}

bool ReadTopScreenTabHintInputs(NativeA32Memory& memory, TopScreenTabHintInputs* out) {
    // The reset comes before the reads, so after a failed read the struct says not visible and
    // would append nothing.
    if (out == nullptr) return false;
    *out = {};
    // These are the items, gear and dungeon-map words; the system page's word is not among them,
    // so that page alone shows no hints.
    std::uint32_t tabs[3] = {};
    std::uint32_t pad = 0;
    if (!memory.Read32(0x50672C, &tabs[0]) || !memory.Read32(0x504484, &tabs[1]) ||
        !memory.Read32(0x506CE8, &tabs[2]) || !memory.Read32(0x5655A0, &pad)) {
        return false;
    }
    out->visible = tabs[0] != 0 || tabs[1] != 0 || tabs[2] != 0;
    out->l_held = (pad & (1u << 9)) != 0;
    out->r_held = (pad & (1u << 8)) != 0;
    return true;
}

std::size_t AppendTopScreenTabHintPresentation(const TopScreenTabHintInputs& inputs, const UiTextureIdentity& texture,
                                               std::vector<UiPrimitive>& out) {
    if (!inputs.visible || texture.semantic.empty()) return 0;
    const tavro::ui::UiColor grey{0.55f, 0.55f, 0.55f, 1.0f};
    // The 37 x 28 hints drawn 1.05 times larger about their centres.
    const float leftX = 26.5f - 0.925f + 40.0f;
    // Growing 37 to 38.85 adds 1.85, so the left edge moves back by half, 0.925; in the same way
    // the top moves from 209 to 208.3. The 40 centres a 320-unit page on the 400-unit canvas.
    const float rightX = 256.5f - 0.925f + 40.0f;
    out.push_back(HudPrimitive(texture, 13, kTabHintOwner, 0, 14, {65.5f, 206.0f, 41.0f, 42.0f},
                               {401.0f, 196.0f, 18.0f, 18.0f}));
    out.push_back(HudPrimitive(texture, 13, kTabHintOwner, 1, 14, {293.5f, 206.0f, 41.0f, 42.0f},
                               {401.0f, 196.0f, 18.0f, 18.0f}));
    UiPrimitive l = HudPrimitive(texture, 22, kTabHintOwner, 2, 14, {leftX, 208.3f, 38.85f, 29.4f},
                                 {462.0f, 108.0f, 37.0f, 28.0f});
    if (inputs.l_held) l.color = grey;
    out.push_back(std::move(l));
    UiPrimitive r = HudPrimitive(texture, 22, kTabHintOwner, 3, 14, {rightX, 208.3f, 38.85f, 29.4f},
                                 {240.0f, 117.0f, 37.0f, 28.0f});
    if (inputs.r_held) r.color = grey;
    out.push_back(std::move(r));
    return 4;
}

bool ReadTopScreenFileSelectStripActive(NativeA32Memory& memory, bool* out, std::string* message) {
    if (out == nullptr) return Fail(message, "TopScreen file-select strip output is null");
    *out = false;
    std::uint32_t context = 0, scene = 0;
    std::uint8_t first = 0, second = 0;
    // The strip needs a play state, runtime mode 4 and both bytes nonzero. The output is already
    // false here, so a failed read leaves it inactive.
    if (!memory.Read32(kPlayStateContext, &context) || !memory.Read32(0x588E3C, &scene) ||
        !memory.Read8(0x5C3F61, &first) || !memory.Read8(0x5C3F62, &second)) {
        return Fail(message, "cannot read native file-select strip gate");
    }
    *out = context != 0 && scene == 4 && first != 0 && second != 0;
    return true;
}

TopScreenFileSelectStripGeometry BuildTopScreenFileSelectStripGeometry(bool active) {
    TopScreenFileSelectStripGeometry g;
    g.active = active;
    g.visible = active;
    g.destination = {66.0f, 212.0f, 252.0f, 28.0f};
    g.texels = {0.0f, 152.0f, 289.0f, 46.0f};
    g.color = {0.74f, 0.74f, 0.74f, 1.0f};
    return g;
}

// With atlas height H, the vertical source starts at 1 - 152/H and its negative height carries it
// to 1 - 198/H, covering the 46 rows from 152.
std::size_t AppendTopScreenFileSelectStripPresentation(const TopScreenFileSelectStripGeometry& g,
                                                       const UiTextureIdentity& texture,
                                                       std::vector<UiPrimitive>& out) {
    if (!g.active || !g.visible || texture.semantic.empty()) return 0;
    UiPrimitive p = HudPrimitive(texture, 19, kFileSelectStripOwner, 0, 22, g.destination, {});
    // The strip's texture is addressed bottom-up.
    p.source = {g.texels.x / kAtlasWidth, 1.0f - g.texels.y / kAtlasHeight, g.texels.width / kAtlasWidth,
                -g.texels.height / kAtlasHeight};
    p.color = g.color;
    out.push_back(std::move(p));
    return 1;
}

}  // namespace TavroNativeGame
