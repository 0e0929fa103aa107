/*
 * Fills a shadow state whose values can be told apart, packs it into the uniform block, and reads
 * the block back at named byte offsets. The block holds shared values first and then two layout
 * slots of kLayoutStride bytes, the second used just while an older layout is being blended in.
 * Packing is tested directly first, then through BuildPicaSurfaceShadowReceiverBinding, which
 * looks at the draw's lights and reports a status. State() is the common starting point, and each
 * test changes a few fields of its own copy.
 */
#include "fast/pica/pica_directional_shadow_receiver_uniforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Fast::Tavro;
namespace at = PicaVirtualShadowReceiverOffset;

using U4 = std::array<std::uint32_t, 4>;
using F4 = std::array<float, 4>;

// Copies the bytes out with memcpy, so a value can be read as any trivially copyable type at any
// offset, with no demand on alignment or aliasing.
template <typename T>
T UniformAt(const PicaDirectionalShadowReceiverUniforms& u, std::size_t offset) {
    T value;
    std::memcpy(&value, u.block.data() + offset, sizeof(T));
    return value;
}

// The range is half open: the byte at `to` is not looked at, so the offset of the next field can
// be passed as the end.
bool Zero(const PicaDirectionalShadowReceiverUniforms& u, std::size_t from, std::size_t to) {
    return std::all_of(u.block.begin() + from, u.block.begin() + to, [](std::uint8_t b) { return b == 0; });
}

// Matrices are column-major, so `shift` at index 12 is the x translation. Level i gets origin (-4
// - i, 2) and size 64 * 2^i, which makes every level's entry different; levels past the count are
// left as the layout constructs them.
Fast::Renderer3ds::VirtualShadowLayout ReceiverLayout(float shift, std::uint32_t levels) {
    Fast::Renderer3ds::VirtualShadowLayout layout;
    layout.worldToLight = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.25f, 0, shift, 0, 0.5f, 1};
    layout.cameraLight = {3, 4, 0.5f};
    layout.levelCount = levels;
    for (std::uint32_t i = 0; i < levels; ++i) layout.levels[i] = {{-4 - int(i), 2}, 64.0f * float(1u << i)};
    layout.resolution = 2048;
    layout.extent = 3000;
    return layout;
}

PicaDirectionalShadowHistoryState State() {
    PicaDirectionalShadowHistoryState state;
    state.layout = ReceiverLayout(10, 5);
    // Gives each page entry its own value, so an entry copied to the wrong place shows up.
    for (std::size_t i = 0; i < state.pageTable.size(); ++i) state.pageTable[i] = static_cast<std::uint32_t>(i * 3 + 1);
    state.frameId = 7;
    state.atlasTiles = 3;
    state.atlasTile = 2;
    state.lightDirection = {0, 1, 0};
    state.strength = 9.0f;  // clamped to 4
    state.depthBias = -1.0f;  // clamped to 0
    state.pcfRadius = 7;      // 2 at most
    state.normalBias = 1.5f;
    return state;
}

// Moves view-space positions by +5 in x.
constexpr std::array<float, 16> kInputToWorld{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1};

TEST(PicaDirectionalShadowReceiverUniforms, PacksTheCurrentLayout) {
    const PicaDirectionalShadowReceiverUniforms u = PackPicaDirectionalShadowReceiverUniforms(kInputToWorld, State());
    EXPECT_EQ(u.status, 0);
    EXPECT_EQ(UniformAt<float>(u, at::kShadowState), 4.0f);
    // 6144 is the 2048 resolution times the 3 atlas tiles: one texel of the whole atlas width.
    EXPECT_EQ(UniformAt<float>(u, at::kShadowState + 4), 1.0f / 6144.0f);
    EXPECT_EQ(UniformAt<float>(u, at::kShadowState + 8), 3000.0f);
    EXPECT_EQ(UniformAt<float>(u, at::kShadowState + 12), 0.0f);
    EXPECT_EQ(UniformAt<float>(u, at::kReceiver), 1.5f);
    EXPECT_EQ(UniformAt<float>(u, at::kReceiver + 4), 0.0f);
    // The third word is the filter radius after 7 was cut to 2.
    EXPECT_EQ(UniformAt<U4>(u, at::kExtent), (U4{2048, 2048, 2, 1}));
    // With no older layout the weight is 1. The third value is where the current tile starts in
    // texels, tile 2 * 2048 = 4096, and the last is the older tile's start, 0 here.
    EXPECT_EQ(UniformAt<F4>(u, at::kDissolve), (F4{1, 1.0f / 2048, 4096, 0}));
    EXPECT_TRUE(Zero(u, at::kContactProjection, at::kLayouts));  // no contact mask
    const auto inputToLight = UniformAt<std::array<float, 16>>(u, at::kLayouts + at::kInputToLight);
    EXPECT_EQ(inputToLight[12], 15.0f);  // the light's shift plus the input's
    EXPECT_EQ(inputToLight[10], 0.25f);
    // The fourth component carries the level count next to the camera's light-space position.
    EXPECT_EQ(UniformAt<F4>(u, at::kLayouts + at::kCameraLight), (F4{3, 4, 0.5f, 5}));
    // Level 4 is the last one used: x is -4 - 4 = -8 and the size is 64 * 16 = 1024.
    EXPECT_EQ(UniformAt<F4>(u, at::kLayouts + at::kLevels + 16 * 4), (F4{-8, 2, 1024, 0}));
    // Level slots from the count up to the page table must be zero.
    EXPECT_TRUE(Zero(u, at::kLayouts + at::kLevels + 16 * 5, at::kLayouts + at::kPageTable));
    EXPECT_EQ(UniformAt<std::uint32_t>(u, at::kLayouts + at::kPageTable + 4 * 639), 639u * 3 + 1);
    // The second layout slot stays zero as long as no older layout is packed.
    EXPECT_TRUE(Zero(u, at::kLayouts + at::kLayoutStride, kPicaDirectionalShadowReceiverBytes));
}

TEST(PicaDirectionalShadowReceiverUniforms, OlderLayoutOnlyWhileBlending) {
    auto older = std::make_shared<PicaDirectionalShadowOlderLayout>();
    older->layout = ReceiverLayout(-2, 3);
    older->pageTable.fill(0xFFFFFFFFu);
    older->atlasTile = 1;
    struct Case {
        const char* name;
        float weight;
        bool withLevels;
        bool packed;
    };
    // The older layout is packed if the keyframe weight is below 1 and it has at least one level.
    // A weight of -3 still packs it, with the weight clamped to 0.
    const Case cases[] = {
        {"weight 1.0", 1.0f, true, false},
        {"weight 0.25", 0.25f, true, true},
        {"older without levels", 0.25f, false, false},
        {"negative weight", -3.0f, true, true},
    };
    for (const Case& c : cases) {
        PicaDirectionalShadowHistoryState state = State();
        state.keyframeWeight = c.weight;
        // Each case edits a fresh copy, so clearing the level count in one case does not reach the
        // next.
        auto copy = std::make_shared<PicaDirectionalShadowOlderLayout>(*older);
        if (!c.withLevels) copy->layout.levelCount = 0;
        state.older = copy;
        PicaDirectionalShadowReceiverUniforms u;
        u.block.fill(0xAB);  // the second form overwrites everything
        PackPicaDirectionalShadowReceiverUniforms(kInputToWorld, state, u);
        // The flags byte is 1 with the current layout alone and 3 when the older one is packed
        // too.
        EXPECT_EQ(u.block[kPicaDirectionalShadowReceiverFlagsByte], c.packed ? 3 : 1) << c.name;
        const auto dissolve = UniformAt<F4>(u, at::kDissolve);
        EXPECT_EQ(dissolve[0], c.packed ? std::clamp(c.weight, 0.0f, 1.0f) : 1.0f) << c.name;
        // The older layout sits in atlas tile 1, so its texel offset is 1 * 2048.
        EXPECT_EQ(dissolve[3], c.packed ? 2048.0f : 0.0f) << c.name;
        const std::size_t second = at::kLayouts + at::kLayoutStride;
        if (c.packed) {
            EXPECT_EQ(UniformAt<float>(u, second + at::kInputToLight + 48), 3.0f) << c.name;  // -2 + 5
            EXPECT_EQ(UniformAt<float>(u, second + at::kCameraLight + 12), 3.0f) << c.name;
            EXPECT_EQ(UniformAt<std::uint32_t>(u, second + at::kPageTable), 0xFFFFFFFFu) << c.name;
        } else {
            EXPECT_TRUE(Zero(u, second, kPicaDirectionalShadowReceiverBytes)) << c.name;
        }
    }
}

TEST(PicaDirectionalShadowReceiverUniforms, ContactProjectionFollowsTheInputSpace) {
    PicaDirectionalShadowHistoryState state = State();
    state.contactValid = true;
    state.contactProjection = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
    const PicaDirectionalShadowReceiverUniforms u = PackPicaDirectionalShadowReceiverUniforms(kInputToWorld, state);
    EXPECT_EQ(UniformAt<float>(u, at::kReceiver + 4), 1.0f);
    const auto m = UniformAt<std::array<float, 16>>(u, at::kContactProjection);
    EXPECT_EQ(m[0], 2.0f);
    // The projection is applied after the input-to-world matrix: its x scale of 2 acts on the +5
    // shift, giving 10, while its own y translation of 1 comes through unchanged.
    EXPECT_EQ(m[12], 10.0f);
    EXPECT_EQ(m[13], 1.0f);
}

TEST(PicaSurfaceShadowReceiverBinding, StatusFromTheDrawsLights) {
    // The third field is the light's index, from which the mask bit comes. `sun` shares the
    // state's direction (0, 1, 0); `lamp` does too but is marked positional, so it must not match.
    const PicaSurfaceShadowLight sun{{0, 1, 0}, 3, true, false};
    const PicaSurfaceShadowLight lamp{{0, 1, 0}, 4, true, true};
    const PicaSurfaceShadowLight side{{1, 0, 0}, 5, true, false};
    struct Case {
        const char* name;
        std::vector<PicaSurfaceShadowLight> lights;
        std::uint64_t frame;
        std::uint8_t status;
        float mask;
    };
    // Status 4 means a light matched, 3 that none did, and 0 that there is no shadow frame to
    // receive. The mask is 8 = 1 << 3, the bit of `sun` alone, though `lamp` at index 4 has the
    // same direction.
    const Case cases[] = {
        {"all positional", {lamp, lamp}, 7, 3, 0},
        {"another direction", {side}, 7, 3, 0},
        {"the shadow light", {side, sun, lamp}, 7, 4, 8},
        {"no frame", {sun}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PicaDirectionalShadowHistoryState state = State();
        state.frameId = c.frame;
        const PicaDirectionalShadowReceiverUniforms u =
            BuildPicaSurfaceShadowReceiverBinding(kInputToWorld, c.lights, state);
        EXPECT_EQ(u.status, c.status) << c.name;
        if (c.status == 4) {
            EXPECT_EQ(UniformAt<float>(u, at::kReceiver + 12), c.mask) << c.name;
            EXPECT_EQ(u.block[kPicaDirectionalShadowReceiverFlagsByte], 1) << c.name;
        } else {
            // A draw that receives nothing gets an all-zero block, not a packed one with a
            // different status.
            EXPECT_TRUE(Zero(u, 0, kPicaDirectionalShadowReceiverBytes)) << c.name;
        }
    }
    PicaDirectionalShadowHistoryState empty = State();
    // A state with a frame id but no levels counts as having no shadow, even though the light
    // matches.
    empty.layout.levelCount = 0;
    EXPECT_EQ(BuildPicaSurfaceShadowReceiverBinding(kInputToWorld, std::vector{sun}, empty).status, 0);
}

}  // namespace
