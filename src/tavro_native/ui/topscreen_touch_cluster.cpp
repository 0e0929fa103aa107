/*
 * Turns the game's touch-button state into six HUD quads, and separately moves one quad of the
 * game's own. ReadTopScreenTouchDynamicState yields four press offsets and a visibility, the kind
 * of values BuildTopScreenTouchClusterGeometry takes as q and v; its result is what
 * AppendTopScreenTouchClusterPresentation turns into primitives.
 * ApplyTopScreenNativeTouchQuad28Layout stands apart from that path and rewrites vertex heights in
 * guest memory.
 */
#include "tavro_native/ui/topscreen_touch_cluster.h"

#include <algorithm>
#include <bit>

#include "tavro_native/ui/topscreen_hud_guest_words.h"
#include "tavro_native/ui/topscreen_hud_primitive.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

// The order is that of press_offsets, not of the addresses: entries 2 and 3 are also the ones
// joined with the ZR and ZL inputs below.
constexpr std::uint32_t kTouchButtonWords[4] = {0x50AF80, 0x50AF84, 0x50AF78, 0x50AF7C};
constexpr std::uint32_t kVisibilityColorOffset = 0x880;  // quad 34's four vertex colours
// Positions take 48 bytes a quad and 12 a vertex, so quad 28 starts at 1344 = 0x540 and its first
// y is at 0x544.
constexpr std::uint32_t kQuad28VertexY[4] = {0x544, 0x550, 0x55C, 0x568};

}  // namespace

TopScreenTouchClusterGeometry BuildTopScreenTouchClusterGeometry(const std::array<float, 4>& q, float v,
                                                                 TopScreenHudLayout layout) {
    const bool restoration = layout == TopScreenHudLayout::Restoration;
    TopScreenTouchClusterGeometry g;
    // The first four quads form a diamond around (342, 28), and each offset is added to one quad's
    // y: q[1] = 2 puts the second at (318, 30).
    g.positions = {{{342.0f, 4.0f + q[0]},
                    {318.0f, 28.0f + q[1]},
                    {366.0f, 28.0f + q[2]},
                    {342.0f, 52.0f + q[3]},
                    {restoration ? 342.0f : 232.0f, restoration ? 52.0f : 8.0f},
                    {16.5f, 53.0f}}};
    for (std::size_t i = 0; i < 5; ++i) {
        g.sizes[i] = {32.0f, 32.0f};
        g.texel_origins[i] = {148.0f, 3.0f};
        g.texel_sizes[i] = {48.0f, 48.0f};
    }
    // Has to follow the loop, which gives the fifth quad the shared origin; its size and texel
    // size stay as the loop set them.
    g.texel_origins[4] = {97.0f, 3.0f};
    g.sizes[5] = {28.0f, 28.0f};
    g.texel_origins[5] = {385.0f, 108.0f};
    g.texel_sizes[5] = {29.0f, 29.0f};
    // Restoration hides the third and fourth quads, and the fifth takes the fourth's resting place
    // at (342, 52). The fifth stays at full alpha whatever v is.
    g.alphas = {v, v, restoration ? 0.0f : v, restoration ? 0.0f : v, 1.0f, v};
    return g;
}

std::size_t AppendTopScreenTouchClusterPresentation(const TopScreenTouchClusterGeometry& g,
                                                    const UiTextureIdentity& texture, std::vector<UiPrimitive>& out) {
    if (texture.semantic.empty()) return 0;
    std::size_t appended = 0;
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Written so that a NaN alpha is skipped too.
        if (!(g.alphas[i] > 0.0f)) continue;
        // The quad's own index i is passed, not the number appended, so it does not shift when
        // others are skipped. With v = 1 in the restoration layout, quads 0, 1, 4 and 5 are
        // appended and the result is 4.
        UiPrimitive p = HudPrimitive(texture, 22, kTouchClusterOwner, i, 12,
                                     {g.positions[i][0], g.positions[i][1], g.sizes[i][0], g.sizes[i][1]},
                                     {g.texel_origins[i][0], g.texel_origins[i][1], g.texel_sizes[i][0],
                                      g.texel_sizes[i][1]});
        p.color.a = std::min(g.alphas[i], 1.0f);
        out.push_back(std::move(p));
        ++appended;
    }
    return appended;
}

bool ReadTopScreenTouchDynamicState(NativeA32Memory& memory, const TopScreenExtendedInputFrame& frame,
                                    TopScreenTouchDynamicState* out, std::string* message) {
    if (out == nullptr) return Fail(message, "TopScreen touch dynamic-state output is null");
    *out = {};
    std::uint32_t words[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!memory.Read32(kTouchButtonWords[i], &words[i])) {
            return Fail(message, "cannot read native TopScreen touch-button state");
        }
    }
    // The offsets are stored before the color stream is read, so a failure further down returns
    // false with them already filled in.
    out->press_offsets[0] = words[0] != 0 ? 2.0f : 0.0f;
    out->press_offsets[1] = words[1] != 0 ? 2.0f : 0.0f;
    // Either source counts as a press, and both together still give 2, not 4.
    out->press_offsets[2] = words[2] != 0 || frame.zr_held != 0 ? 2.0f : 0.0f;
    out->press_offsets[3] = words[3] != 0 || frame.zl_held != 0 ? 2.0f : 0.0f;

    std::uint32_t renderer = 0;
    std::uint32_t colors = 0;
    if (!memory.Read32(kTouchQuadRenderer, &renderer) || renderer == 0 || !ReadAt(memory, renderer, 0x18, &colors) ||
        colors == 0) {
        return Fail(message, "native TopScreen touch color stream is unavailable");
    }
    float sum = 0.0f;
    for (std::uint32_t vertex = 0; vertex < 4; ++vertex) {
        float alpha = 0.0f;
        // Colors take 16 bytes a vertex with alpha in the last four: vertex 2's is at 0x880 + 32 +
        // 12 = 0x8AC.
        if (!ReadFloatAt(memory, colors, kVisibilityColorOffset + 16ull * vertex + 12, &alpha)) {
            return Fail(message, "cannot read native TopScreen touch visibility color");
        }
        sum += alpha;
    }
    const float average = sum * 0.25f;
    // Corner alphas of 1, 1, 0 and 0 give 0.5. A NaN average fails both comparisons and is kept as
    // it is.
    out->visibility = average < 0.0f ? 0.0f : average > 1.0f ? 1.0f : average;
    return true;
}

float ResolveTopScreenDpadGroupAlpha(const TopScreenNativeItemOpacity& opacity, bool nested_owner) {
    // Zero means that no opacity is given, not that the group is invisible: alphas 0 and 0.6 give
    // 0.6, while two zeros fall back to 0.3 with a nested owner and to 1 without.
    const float value = opacity.alphas[0] > 0.0f ? opacity.alphas[0] : opacity.alphas[1];
    if (value > 0.0f) return std::min(1.0f, value);
    return nested_owner ? 0.3f : 1.0f;
}

bool ApplyTopScreenNativeTouchQuad28Layout(NativeA32Memory& memory, std::string* message) {
    std::uint32_t renderer = 0;
    std::uint32_t state = 0;
    if (!memory.Read32(kTouchQuadRenderer, &renderer) || !memory.Read32(kTouchButtonState, &state)) {
        return Fail(message, "cannot read native TopScreen touch-quad owner");
    }
    // No renderer or no button state is a success with nothing moved, as is a renderer with fewer
    // than 92 quads below.
    if (renderer == 0 || state == 0) return true;
    std::uint32_t count = 0;
    std::uint32_t vertices = 0;
    if (!ReadAt(memory, renderer, 0, &count) || !ReadAt(memory, renderer, 0xC, &vertices)) {
        return Fail(message, "cannot read native TopScreen touch-quad renderer");
    }
    if (count < 92 || vertices == 0) return true;
    std::uint32_t context = 0;
    if (!memory.Read32(kPlayStateContext, &context)) {
        return Fail(message, "cannot read native TopScreen touch-quad PlayState owner");
    }
    // The default for a missing context, the same as for mode 0; a non-zero mode raises the top to
    // 3.
    float top = 11.0f;
    if (context != 0) {
        std::uint16_t mode = 0;
        if (!ReadAt(memory, context, 0x2DD4, &mode)) {
            return Fail(message, "cannot read native TopScreen touch-quad HUD mode");
        }
        top = mode != 0 ? 3.0f : 11.0f;
    }
    std::uint32_t addresses[4] = {};
    float ys[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!GuestOffset(vertices, kQuad28VertexY[i], &addresses[i]) ||
            !ReadFloatAt(memory, addresses[i], 0, &ys[i])) {
            return Fail(message, "cannot read native TopScreen touch-quad vertices");
        }
    }
    // Every target is checked first so a refused write never leaves the quad half moved.
    for (std::uint32_t address : addresses) {
        if (!memory.IsWritable(address, 4)) return Fail(message, "cannot write native TopScreen touch-quad vertices");
    }
    // Splitting at the midpoint finds the upper and lower edges without relying on vertex order.
    // Heights 10, 10, 58 and 58 split at 34 and become 11, 11, 59 and 59; running again splits at
    // 35 and gives the same result.
    const float middle = (*std::min_element(ys, ys + 4) + *std::max_element(ys, ys + 4)) * 0.5f;
    for (std::size_t i = 0; i < 4; ++i) {
        const float y = ys[i] < middle ? top : top + 48.0f;
        if (!memory.Write32(addresses[i], std::bit_cast<std::uint32_t>(y))) {
            return Fail(message, "cannot write native TopScreen touch-quad vertices");
        }
    }
    return true;
}

}  // namespace TavroNativeGame
