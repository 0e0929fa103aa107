/*
 * Checks the CPU side of a native draw with plain data and no Vulkan device: the temporal push
 * block, the test for temporal tracking, the caster key, the water lists of a target, the surface
 * emission and the scene records. Each test fills inputs, calls a free function and compares the
 * result with numbers worked out by hand. TrackedDraw and RecordedDraw hold both the inputs and
 * the storage those inputs point into, so a test can alter the storage after construction and the
 * call sees the change. The record tests chain two steps: texture bindings are built first, then
 * passed to the record builder.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_scene.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_view_state.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/pica/pica_water_surface.h"

namespace Fast {
namespace {

using Renderer3ds::PicaTemporalHistoryEntry;
using Status = Renderer3ds::PicaTemporalTrackStatus;

// Vertex uniforms whose rigid origin decodes to clip (x, y, -z, 1): identity projection and view, the
// model translated by (x, y, z).
std::vector<std::uint8_t> RigidUniforms(float x, float y, float z) {
    // The block is an 80-byte head followed by registers of 16 bytes, so 1616 bytes hold (1616 -
    // 80) / 16 = 96 registers. The zeroed head matters: a set bit 2 in byte 0 stops the rigid
    // decode, which two tests below use.
    std::vector<std::uint8_t> bytes(1616, 0);
    const auto put = [&bytes](std::size_t reg, std::array<float, 4> row) {
        std::memcpy(bytes.data() + 80 + 16 * reg, row.data(), sizeof(row));
    };
    // One loop writes both identities. The projection takes four rows in registers 0 to 3, the
    // view three rows in 4 to 6; without the k < 3 guard a fourth view row would land in register
    // 7.
    for (std::size_t k = 0; k < 4; ++k) {
        std::array<float, 4> row{};
        row[k] = 1.0f;
        put(k, row);  // projection
        if (k < 3) put(4 + k, row);  // view
    }
    // The translation sits in the fourth component of each model row. Register 20 starts at byte
    // 80 + 16 * 20 = 400 and register 22 ends at byte 448, so a block cut before that has no
    // complete model transform.
    put(20, {1.0f, 0.0f, 0.0f, x});
    put(21, {0.0f, 1.0f, 0.0f, y});
    put(22, {0.0f, 0.0f, 1.0f, z});
    return bytes;
}

// Pins the order of the eight floats in the 32 bytes: motion at 0, mode at 8, previous-frame flag
// at 12, jitter at 16 and previous jitter at 24. Every float has its own value from 1 to 8, so two
// swapped fields show up as a wrong index.
TEST(NativePicaTemporalPushBlock, ByteLayout) {
    NativePicaTemporalPushBlock block;
    block.rigid_motion = {1.0f, 2.0f};
    block.mode = 3.0f;
    block.previous_frame = 4.0f;
    block.jitter = {5.0f, 6.0f};
    block.previous_jitter = {7.0f, 8.0f};
    const std::array<std::uint8_t, 32> bytes = NativePicaTemporalPushBytes(block);
    for (std::size_t i = 0; i < 8; ++i) {
        float value = 0.0f;
        std::memcpy(&value, bytes.data() + 4 * i, sizeof(value));
        EXPECT_EQ(value, static_cast<float>(i + 1)) << "float " << i;
    }
}

TEST(NativePicaTemporalJitter, InTargetUnitsOnlyWhenJittering) {
    const std::array<float, 2> jitter{0.25f, -0.5f};
    // Jitter in pixels is divided by the target size per axis: 0.25 / 1000 = 0.00025 and -0.5 /
    // 500 = -0.001. The sign is kept.
    const std::array<float, 2> uv = NativePicaJitterUv(jitter, 1000, 500, false, true);
    EXPECT_FLOAT_EQ(uv[0], 0.00025f);
    EXPECT_FLOAT_EQ(uv[1], -0.001f);
    // Three ways to get exactly zero: the first flag set, the second flag clear, or a zero width,
    // which must not reach the division.
    for (const auto& none : {NativePicaJitterUv(jitter, 1000, 500, true, true),
                             NativePicaJitterUv(jitter, 1000, 500, false, false),
                             NativePicaJitterUv(jitter, 0, 500, false, true)}) {
        EXPECT_EQ(none[0], 0.0f);
        EXPECT_EQ(none[1], 0.0f);
    }
}

// The inputs ask for temporal output everywhere, but track_ran is left at its default. That alone
// must hold the mode at 0, whatever the view and shader modes say, and make previous and current
// jitter equal so they cancel.
TEST(NativePicaTemporalState, WithoutTheTrackTheBlockCarriesTheCurrentJitterTwice) {
    const std::vector<std::uint8_t> uniforms = RigidUniforms(0.1f, 0.2f, 0.3f);
    NativePicaTemporalInputs inputs;
    inputs.vertex_uniforms = uniforms;
    inputs.rigid_layout_usable = true;
    inputs.jitter_uv = {0.01f, -0.02f};
    inputs.view_temporal_mode = 1;
    inputs.vertex_temporal_output = true;
    inputs.shader_temporal_mode = 1;
    const NativePicaTemporalState state = ResolveNativePicaTemporalState(inputs);
    EXPECT_EQ(state.push.mode, 0.0f);
    EXPECT_EQ(state.push.previous_frame, 0.0f);
    EXPECT_EQ(state.push.rigid_motion[0], 0.0f);
    // The input jitter is in UV units, where the target is 1 wide, and the block carries clip
    // units, where it is 2 wide. Hence the doubling: 0.01 becomes 0.02 and -0.02 becomes -0.04.
    EXPECT_FLOAT_EQ(state.push.jitter[0], 0.02f);
    EXPECT_FLOAT_EQ(state.push.jitter[1], -0.04f);
    EXPECT_EQ(state.push.previous_jitter, state.push.jitter);
    // Comparing addresses shows that the state refers to the caller's bytes instead of copying
    // them, so the uniforms must outlive the state.
    EXPECT_EQ(state.previous_uniforms.data(), uniforms.data());
    EXPECT_FALSE(state.previous_frame);
    EXPECT_EQ(state.previous_present, 0);
    EXPECT_FALSE(state.report);
}

// A draw at the clip origin with a matching history entry from the previous frame. The inputs hold
// a view of `current` and a pointer to `previous` in the same object, so a copied or moved
// TrackedDraw would still refer to the old one; the tests build it in place.
struct TrackedDraw {
    explicit TrackedDraw(float previousX, float previousY = 0.1f) : current(RigidUniforms(0.0f, 0.0f, 0.5f)) {
        previous.vertex_uniforms = RigidUniforms(previousX, previousY, 0.5f);
        // History jitter is already in clip units, unlike jitter_uv below. It is pushed unchanged
        // as the previous jitter, and halved where the motion is computed in UV units.
        previous.jitter = {0.04f, 0.02f};
        inputs.vertex_uniforms = current;
        inputs.rigid_layout_usable = true;
        inputs.jitter_uv = {0.01f, 0.0f};
        inputs.track_ran = true;
        inputs.status = Status::Tracked;
        inputs.previous = &previous;
        inputs.view_temporal_mode = 1;
    }
    std::vector<std::uint8_t> current;
    PicaTemporalHistoryEntry previous;
    NativePicaTemporalInputs inputs;
};

TEST(NativePicaTemporalState, ATrackedRigidDrawPushesItsMotion) {
    TrackedDraw draw(0.2f);
    const NativePicaTemporalState state = ResolveNativePicaTemporalState(draw.inputs);
    // (previous - current) / 2 + previous jitter / 2 - jitter.
    EXPECT_TRUE(state.rigid.valid);
    // For x: (0.2 - 0) / 2 = 0.1, plus 0.04 / 2 = 0.02, minus 0.01 gives 0.11. For y: 0.1 / 2 =
    // 0.05 plus 0.02 / 2 = 0.01, with no current jitter to subtract, gives 0.06. Both are below
    // one unit, so the estimate is valid and the mode becomes 2.
    EXPECT_FLOAT_EQ(state.push.rigid_motion[0], 0.1f + 0.02f - 0.01f);
    EXPECT_FLOAT_EQ(state.push.rigid_motion[1], 0.05f + 0.01f);
    EXPECT_EQ(state.push.mode, 2.0f);
    EXPECT_EQ(state.push.previous_jitter, draw.previous.jitter);
    EXPECT_EQ(state.previous_uniforms.data(), draw.previous.vertex_uniforms.data());
    // No temporal output from the vertex builder: the previous uniforms are not usable in the shader.
    EXPECT_FALSE(state.previous_frame);
    EXPECT_EQ(state.push.previous_frame, 0.0f);
    EXPECT_TRUE(state.report);
}

// Separates `computed` from `valid`. With a previous x of 2.5 the motion is 1.25 + 0.02 - 0.01 =
// 1.26, more than the whole target, so the number is still pushed but the mode falls back to that
// of the view and does not announce rigid motion.
TEST(NativePicaTemporalState, AMotionBeyondOneUnitStaysInTheBlockButNotInTheMode) {
    TrackedDraw draw(2.5f);
    const NativePicaTemporalState state = ResolveNativePicaTemporalState(draw.inputs);
    EXPECT_TRUE(state.rigid.computed);
    EXPECT_FALSE(state.rigid.valid);
    EXPECT_FLOAT_EQ(state.push.rigid_motion[0], 1.25f + 0.02f - 0.01f);
    EXPECT_EQ(state.push.mode, 1.0f);  // the view's temporal mode
}

// Takes away one precondition at a time: the usable layout, the previous origin, then the current
// origin. `current_decoded` tells the last two apart, since a missing previous origin leaves it
// true.
TEST(NativePicaTemporalState, RigidMotionNeedsTheTransformLayoutAndBothOrigins) {
    TrackedDraw noLayout(0.2f);
    noLayout.inputs.rigid_layout_usable = false;
    NativePicaTemporalState state = ResolveNativePicaTemporalState(noLayout.inputs);
    EXPECT_FALSE(state.rigid.computed);
    EXPECT_EQ(state.push.rigid_motion[0], 0.0f);
    EXPECT_EQ(state.push.mode, 1.0f);

    TrackedDraw shortPrevious(0.2f);
    // 200 bytes still cover the projection and view rows, which end at 80 + 16 * 7 = 192, but not
    // the model rows from byte 400. The previous origin must then count as missing instead of
    // being read past the end.
    shortPrevious.previous.vertex_uniforms.resize(200);
    state = ResolveNativePicaTemporalState(shortPrevious.inputs);
    EXPECT_TRUE(state.rigid.current_decoded);
    EXPECT_FALSE(state.rigid.computed);

    // Boolean 2 turns the rigid decode off for the current draw.
    TrackedDraw disabled(0.2f);
    disabled.current[0] = 0x04;
    state = ResolveNativePicaTemporalState(disabled.inputs);
    EXPECT_FALSE(state.rigid.current_decoded);
    EXPECT_FALSE(state.rigid.valid);
}

TEST(NativePicaTemporalState, PreviousFrameFlagPresentByteAndCorrespondence) {
    // One row per combination of tracking status, vertex output, shader mode, view mode and rigid
    // validity, with the three results expected from it. The name is printed on failure because
    // the rows share the same expectations.
    struct Case {
        const char* name;
        Status status;
        bool temporalOutput;
        std::uint8_t shaderMode;
        std::uint8_t viewMode;
        float previousX;  // 2.5 makes the rigid estimate invalid
        bool previousFrame;
        std::uint8_t present;
        std::uint32_t correspondence;
    };
    // A usable previous frame needs tracking, vertex output and bit 0 of the shader mode, and
    // gives correspondence 3. Without it a tracked draw gets 2 if its rigid motion is valid or the
    // view mode is 1, and 0 in the row with neither. A missing history gives 1, an ambiguous one
    // 0. The present byte repeats the shader mode when a tracked draw has vertex output, so it can
    // be 2 while the flag is false.
    const std::vector<Case> cases = {
        {"tracked with output", Status::Tracked, true, 1, 1, 0.2f, true, 1, 3},
        {"tracked, mode without bit 0", Status::Tracked, true, 2, 1, 0.2f, false, 2, 2},
        {"tracked, no output, rigid", Status::Tracked, false, 2, 1, 0.2f, false, 0, 2},
        {"tracked, no output, no rigid, view mode 1", Status::Tracked, false, 2, 1, 2.5f, false, 0, 2},
        {"tracked, no rigid, view mode 3", Status::Tracked, false, 2, 3, 2.5f, false, 0, 0},
        {"no previous", Status::NoPrevious, true, 1, 1, 0.2f, false, 0, 1},
        {"ambiguous", Status::AmbiguousIdentity, true, 1, 0, 0.2f, false, 0, 0},
    };
    for (const Case& c : cases) {
        TrackedDraw draw(c.previousX);
        draw.inputs.status = c.status;
        // A draw that was not tracked has no history entry to point at, so previousX has no effect
        // in those rows.
        if (c.status != Status::Tracked) draw.inputs.previous = nullptr;
        draw.inputs.vertex_temporal_output = c.temporalOutput;
        draw.inputs.shader_temporal_mode = c.shaderMode;
        draw.inputs.view_temporal_mode = c.viewMode;
        const NativePicaTemporalState state = ResolveNativePicaTemporalState(draw.inputs);
        EXPECT_EQ(state.previous_frame, c.previousFrame) << c.name;
        EXPECT_EQ(state.push.previous_frame, c.previousFrame ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(state.previous_present, c.present) << c.name;
        EXPECT_EQ(state.correspondence, c.correspondence) << c.name;
        EXPECT_EQ(state.ambiguous, c.status == Status::AmbiguousIdentity) << c.name;
        if (c.status != Status::Tracked) {
            // No usable history: the current uniforms and jitter stand in for the previous ones.
            EXPECT_EQ(state.previous_uniforms.data(), draw.current.data()) << c.name;
            EXPECT_EQ(state.push.previous_jitter, state.push.jitter) << c.name;
            EXPECT_EQ(state.push.mode, static_cast<float>(c.viewMode)) << c.name;
        }
    }
}

// The shader can use the previous uniforms here, but bit 2 of byte 0 stops the decode of the
// current origin. The draw then moves by its vertices alone: it is marked deformed, and the mode
// stays at the view's 1 instead of the rigid 2.
TEST(NativePicaTemporalState, APreviousFrameWithoutACurrentOriginCountsAsDeformed) {
    TrackedDraw draw(0.2f);
    draw.inputs.vertex_temporal_output = true;
    draw.inputs.shader_temporal_mode = 1;
    draw.current[0] = 0x04;
    const NativePicaTemporalState state = ResolveNativePicaTemporalState(draw.inputs);
    EXPECT_TRUE(state.previous_frame);
    EXPECT_TRUE(state.deformed);
    EXPECT_EQ(state.push.mode, 1.0f);
}

// Starts from a view that passes and spoils one condition at a time: either flag, the fragment
// operation mode, then the depth write.
TEST(NativePicaTemporalTrack, RunsOnlyForDepthWritingDefaultSceneDrawsOfAPresentation) {
    Renderer3ds::PicaDrawView view;
    view.depth_test_enabled = true;
    view.depth_write_enabled = true;
    EXPECT_TRUE(NativePicaDrawTracksTemporally(view, true, true));
    EXPECT_FALSE(NativePicaDrawTracksTemporally(view, false, true));
    EXPECT_FALSE(NativePicaDrawTracksTemporally(view, true, false));
    view.fragment_operation_mode = 3;
    EXPECT_FALSE(NativePicaDrawTracksTemporally(view, true, true));
    // Restored so that the last check can fail through the depth write alone.
    view.fragment_operation_mode = 0;
    view.depth_write_enabled = false;
    EXPECT_FALSE(NativePicaDrawTracksTemporally(view, true, true));
}

// The first part is multiplied by the 64-bit constant seen with input 1, so small values spread
// over the whole key. Doubling it exceeds 64 bits and the carry is dropped, which is defined for
// unsigned arithmetic.
TEST(NativePicaCasterKey, WrapsAndMixesEveryPart) {
    EXPECT_EQ(NativePicaGeometryCasterKey(1, 0, 0, 0), 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(NativePicaGeometryCasterKey(2, 0, 0, 0), 0x3C6EF372FE94F82Aull);  // wrapped
    // With a zero first part the product vanishes. The other three have no bits in common, so each
    // shows up unchanged in 0x5310 and a part left out would be visible.
    EXPECT_EQ(NativePicaGeometryCasterKey(0, 0x10, 0x300, 0x5000), 0x5310ull);
}

// Bodies differ by height alone, so the height serves as an identity in the duplicate and capacity
// checks.
Renderer3ds::PicaSceneWaterBody Body(float height) { return {0.0f, 0.0f, 1.0f, 1.0f, height, 7}; }

// Follows one target through frames 5, 6 and 7, so each step depends on what the earlier ones
// left. The return value says whether this draw shows water, not whether the target already has
// some.
TEST(NativePicaDrawWater, SnapshotFallbackBodiesAndTrianglesPerFrame) {
    Renderer3ds::NativePicaRenderTarget target;
    auto bodies = std::make_shared<Renderer3ds::PicaSceneWaterBodies>();
    EXPECT_FALSE(AddNativePicaDrawWater(target, 5, bodies, {}));  // an empty snapshot is kept but shows no water
    EXPECT_EQ(target.water_bodies, bodies);
    EXPECT_EQ(target.water_bodies_frame, 5u);
    // The target shares this object, so the count changes for it as well; the next call differs
    // from the first in nothing else.
    bodies->count = 1;
    EXPECT_TRUE(AddNativePicaDrawWater(target, 5, bodies, {}));
    // The target still holds the snapshot of frame 5, but this draw brings neither a snapshot nor
    // a fallback body, so the answer is false.
    EXPECT_FALSE(AddNativePicaDrawWater(target, 5, nullptr, {}));

    // Fallback bodies: equal ones once, at most 64, the first of a later frame replacing the list.
    EXPECT_TRUE(AddNativePicaDrawWater(target, 5, nullptr, {Body(1.0f), nullptr, 0}));
    EXPECT_TRUE(AddNativePicaDrawWater(target, 5, nullptr, {Body(1.0f), nullptr, 0}));
    EXPECT_EQ(target.fallback_water_body_count, 1u);
    // Height 1 is in slot 0 already. Heights 2 to 64 fill slots 1 to 63 and the last six, 65 to
    // 70, are dropped, so slot 63 keeps height 64 and nothing is written past the array.
    for (int i = 2; i <= 70; ++i) AddNativePicaDrawWater(target, 5, nullptr, {Body(static_cast<float>(i)), nullptr, 0});
    EXPECT_EQ(target.fallback_water_body_count, 64u);
    EXPECT_EQ(target.fallback_water_bodies[63].bounds_and_height[4], 64.0f);
    EXPECT_EQ(target.fallback_water_bodies[0].properties, 7u);
    // The new frame number empties the full list before the body is added. Without that reset a
    // list that once reached 64 would take no more bodies.
    AddNativePicaDrawWater(target, 6, nullptr, {Body(9.0f), nullptr, 0});
    EXPECT_EQ(target.fallback_water_body_count, 1u);
    EXPECT_EQ(target.fallback_water_bodies_frame, 6u);
    EXPECT_EQ(target.fallback_water_bodies[0].bounds_and_height[4], 9.0f);

    // Triangle sets by key; they alone do not show water.
    auto triangles = std::make_shared<const Renderer3ds::PicaWaterTriangles>();
    EXPECT_FALSE(AddNativePicaDrawWater(target, 6, nullptr, {std::nullopt, triangles, 11}));
    AddNativePicaDrawWater(target, 6, nullptr, {std::nullopt, triangles, 11});
    // The same triangle object under another key counts as a new set: duplicates are found by key,
    // not by pointer. The keys and the sets grow together, so both lists have two entries.
    AddNativePicaDrawWater(target, 6, nullptr, {std::nullopt, triangles, 12});
    EXPECT_EQ(target.water_triangle_keys, (std::vector<std::uint64_t>{11, 12}));
    EXPECT_EQ(target.water_triangles.size(), 2u);
    // Key 12 was present in frame 6, but a later frame starts afresh: 11 goes and 12 is added
    // again.
    AddNativePicaDrawWater(target, 7, nullptr, {std::nullopt, triangles, 12});
    EXPECT_EQ(target.water_triangle_keys, (std::vector<std::uint64_t>{12}));
    EXPECT_EQ(target.water_triangles_frame, 7u);
}

TEST(NativePicaDrawEmission, ShortFragmentUniformsGiveTheNeutralStrength) {
    const Renderer3ds::NativeBlendState blend{};
    for (const std::size_t size : {std::size_t{0}, std::size_t{112}, std::size_t{2223}, std::size_t{2224},
                                   std::size_t{6112}}) {
        // The bytes are zero at each length, so a strength taken straight from them would be 0.
        // The expected 1.0 leaves the surface unchanged, even for the longest block.
        const std::vector<std::uint8_t> uniforms(size, 0);
        EXPECT_EQ(NativePicaDrawSurfaceEmission(uniforms, blend), 1.0f) << size;
    }
}

// A draw with everything a scene record needs, handles made up (the scene frame only keeps them).
struct RecordedDraw {
    // Values that must not be confused are kept different, such as view domain 2 and effective
    // domain 3, so that a field filled from the wrong source fails. The view and the inputs refer
    // to members of this object, so it must stay where it was built.
    RecordedDraw() {
        view.submission_id = 77;
        view.composition_domain = 2;
        view.composition_layer = 4;
        view.target_namespace = 2;
        view.color_physical_address = 0x18000000;
        view.width = 400;
        view.height = 240;
        // The four shader texts differ in their spaces alone. That is enough to tell the native
        // programs of the view from the pipeline programs further down.
        view.vertex_source = "void main() {}";
        view.fragment_source = "void main() { }";
        view.vertex_shader_key = 5;
        view.fragment_shader_key = 6;
        view.vertex_count = 3;
        view.cull_mode = 1;
        view.flipped = true;
        view.viewport_extent = {400.0f, 240.0f, 0.5f, 0.25f};
        view.vertex_uniform_bytes = vertexUniforms;
        view.fragment_uniform_bytes = fragmentUniforms;
        texture.slot = 1;
        texture.format = 3;
        texture.wrap_s = 2;
        texture.wrap_t = 1;
        texture.mag_linear = true;
        texture.content_hash = 0xABCD;
        texture.content_hash_available = true;
        view.textures = {&texture, 1};

        shader.vertex_source = "void main() { }  ";
        shader.fragment_source = "void main() {   }";
        shader.vertex_shader_identity = 15;
        shader.fragment_shader_identity = 16;

        target.width = 1920;
        target.height = 1080;
        target.color.image = Handle<VkImage>(0x100);
        target.depth.image = Handle<VkImage>(0x200);
        target.color_surface_id = 9;

        for (std::size_t slot = 0; slot < 3; ++slot) {
            // The last two flags are set for different slots, slot 2 for the native format and
            // slot 0 for the integer format, so swapping them would show. Slot 1 has neither and
            // is the one with a texture in the view.
            images[slot] = {Handle<VkImage>(0x300 + slot), 0x400 + slot, 8, 8, 1, slot == 2, slot == 0};
        }

        inputs.effective_domain = 3;
        // A 400 by 240 picture has the ratio 5:3. At the target height of 1080 it is 1800 wide,
        // which leaves (1920 - 1800) / 2 = 60 on each side.
        inputs.current_viewport = {60.0f, 0.0f, 1800.0f, 1080.0f, 0.0f, 1.0f};
        inputs.current_scissor = {{60, 0}, {1800, 1080}};
        inputs.target = &target;
        inputs.sample_count = 4;
        inputs.depth_vk_format = 130;
        inputs.shader = &shader;
        inputs.packed_bindings = packedBindings;
        inputs.packed_attributes = packedAttributes;
        inputs.uniform_buffer = Handle<VkBuffer>(0x500);
        inputs.uniform_buffer_size = 65536;
        // The three ranges do not overlap in the 65536-byte buffer: 0 to 1616, 2048 to 3664, and
        // 4096 to 4196. The members have their initial sizes before this body runs, so size() can
        // be used here.
        inputs.vertex_uniforms = {0, vertexUniforms.size()};
        inputs.previous_vertex_uniforms = {2048, vertexUniforms.size()};
        inputs.fragment_uniforms = {4096, fragmentUniforms.size()};
        inputs.temporal = &temporal;
        inputs.vertex_buffer = Handle<VkBuffer>(0x600);
        inputs.vertex_buffer_size = 4096;
        inputs.vertex_bindings = vertexBindings;
        inputs.element_count = 6;
        inputs.slots = images;
        temporal.previous_uniforms = previousUniforms;
    }
    template <typename T>
    static T Handle(std::uintptr_t value) {
        // On a 64-bit build these Vulkan handles are pointer types, which is what allows the cast.
        // They may be compared and stored but not passed to Vulkan.
        return reinterpret_cast<T>(value);
    }

    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(1616, 1);
    std::vector<std::uint8_t> previousUniforms = std::vector<std::uint8_t>(1616, 2);
    std::vector<std::uint8_t> fragmentUniforms = std::vector<std::uint8_t>(100, 3);
    std::array<Renderer3ds::PicaNriPackedVertexBinding, 1> packedBindings{{{0, 16, false}}};
    std::array<Renderer3ds::PicaNriPackedVertexAttribute, 1> packedAttributes{{{0, 0, 0, 3, 3, 0}}};
    std::array<Renderer3ds::PicaSceneVertexBufferBinding, 1> vertexBindings{{{0, 0, 48, 16}}};
    Renderer3ds::PicaTextureView texture;
    Renderer3ds::PicaDrawView view;
    Tavro::PicaShaderPipelineResult shader;
    Renderer3ds::NativePicaRenderTarget target;
    std::array<NativePicaSceneTextureImage, 3> images{};
    NativePicaTemporalState temporal;
    NativePicaSceneRecordInputs inputs;
};

TEST(NativePicaSceneRecord, TextureBindingsTakeSlotImagesAndUnitWords) {
    RecordedDraw draw;
    const auto textures = BuildNativePicaSceneTextureBindings(draw.view, draw.images);
    // Image and resource come from the slot even where the view has no texture. `bound` is set for
    // slot 1 alone, because the single texture names that slot.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(textures[slot].image, draw.images[slot].image) << slot;
        EXPECT_EQ(textures[slot].native_resource, 0x400u + slot) << slot;
        EXPECT_EQ(textures[slot].unit, slot) << slot;
        EXPECT_EQ(textures[slot].native_format, slot == 2 ? 1 : 0) << slot;
        EXPECT_EQ(textures[slot].integer_format, slot == 0 ? 1 : 0) << slot;
        EXPECT_EQ(textures[slot].bound, slot == 1 ? 1 : 0) << slot;
    }
    const Renderer3ds::PicaSceneTextureBinding& unit = textures[1];
    EXPECT_EQ(unit.guest_format, 3u);
    EXPECT_EQ(unit.sampler[2], 2);
    EXPECT_EQ(unit.sampler[3], 1);
    EXPECT_EQ(unit.mag_filter, 1);
    EXPECT_EQ(unit.min_filter, 0);
    EXPECT_EQ(unit.precomputed_data_hash, 0xABCDu);
    EXPECT_EQ(unit.precomputed_data_hash_present, 1);
    EXPECT_EQ(unit.content_hash, 0xABCDu);
    EXPECT_EQ(unit.content_hash_known, 1);

    // A unit produced by GPU copies has no base-level hash: its guest bytes are stale.
    const std::array<Renderer3ds::PicaTextureCopyReference, 1> copies{};
    // The view refers to draw.texture, so this change reaches the second build. One entry is
    // enough, though it is empty: having copies at all makes the hash unknown.
    draw.texture.copy_references = copies;
    EXPECT_EQ(BuildNativePicaSceneTextureBindings(draw.view, draw.images)[1].content_hash_known, 0);
}

TEST(NativePicaSceneRecord, TheRecordCarriesThePlacementAndOnlyAUsablePreviousFrame) {
    Tavro::PicaSceneFrame frame;
    frame.BeginFrame(0, 12);
    RecordedDraw draw;
    const auto textures = BuildNativePicaSceneTextureBindings(draw.view, draw.images);

    // The inputs already hold a range for the previous uniforms at 2048, but the temporal state
    // does not mark it usable. The record must leave it out, which the first group of checks below
    // confirms.
    ASSERT_EQ(frame.Record(BuildNativePicaSceneDrawRecord(draw.view, draw.inputs, textures)),
              Tavro::PicaSceneRecordStatus::Recorded);
    // Same draw again with a usable previous frame, surface lighting and indexing, so the two
    // records can be compared side by side.
    draw.temporal.previous_frame = true;
    draw.temporal.previous_present = 1;
    draw.inputs.surface_lighting_uniforms = {8192, 2992};
    draw.view.indexed = true;
    draw.inputs.indexed = true;
    ASSERT_EQ(frame.Record(BuildNativePicaSceneDrawRecord(draw.view, draw.inputs, textures)),
              Tavro::PicaSceneRecordStatus::Recorded);

    // References are taken after both records are in, so adding a draw cannot move what they refer
    // to.
    ASSERT_EQ(frame.Draws().size(), 2u);
    const Renderer3ds::PicaResolvedDrawRecord& plain = frame.Draws()[0];
    EXPECT_EQ(plain.draw_identity, 77u);
    EXPECT_EQ(plain.submission_id, 77u);
    EXPECT_EQ(plain.fragment_lighting_uniforms.length, 0u);
    EXPECT_EQ(plain.composition_domain, 3);  // the effective domain
    // Position and size come from the Vulkan viewport without its depth limits. The depth range
    // 0.5 and near plane 0.25 below are the last two values of the view's viewport_extent.
    EXPECT_EQ(plain.raster.display_viewport, (std::array<float, 4>{60.0f, 0.0f, 1800.0f, 1080.0f}));
    EXPECT_EQ(plain.raster.display_scissor_x, 60);
    EXPECT_EQ(plain.raster.display_scissor_width, 1800u);
    EXPECT_EQ(plain.raster.depth_range, 0.5f);
    EXPECT_EQ(plain.raster.near_plane, 0.25f);
    EXPECT_EQ(plain.target.color_image, draw.target.color.image);
    EXPECT_EQ(plain.target.color_vk_format, 37u);
    EXPECT_EQ(plain.target.color_width, 1920u);
    EXPECT_EQ(plain.target.depth_vk_format, 130u);
    EXPECT_EQ(plain.target.sample_count, 4u);
    EXPECT_EQ(plain.material.cull_face, 1);  // 2 minus flipped
    EXPECT_EQ(plain.material.front_face, 1);
    EXPECT_EQ(plain.previous_vertex_uniforms.length, 0u);
    EXPECT_EQ(plain.previous_vertex_uniforms_present, 0);
    // The inputs also give an element count of 6, but it is ignored while the draw is not indexed.
    EXPECT_EQ(plain.draw_count, 3u);  // the vertex count of a plain draw
    EXPECT_EQ(plain.native_vertex_program->source, "void main() {}");
    EXPECT_EQ(plain.pipeline_vertex_program->source, "void main() { }  ");
    EXPECT_EQ(plain.pipeline_fragment_program->shader_identity, 16u);

    const Renderer3ds::PicaResolvedDrawRecord& tracked = frame.Draws()[1];
    EXPECT_EQ(tracked.previous_vertex_uniforms.offset, 2048u);
    EXPECT_EQ(tracked.previous_vertex_uniforms.length, 1616u);
    EXPECT_EQ(tracked.previous_vertex_uniforms_present, 1);
    EXPECT_EQ(tracked.draw_count, 6u);  // the element count of an indexed draw
    EXPECT_EQ(tracked.fragment_lighting_uniforms.offset, 8192u);
    EXPECT_EQ(tracked.fragment_lighting_uniforms.length, 2992u);
}

// The sequence frame's records start from the view's part alone: nothing of the display, the target's
// images, the pipeline programs or the effective domain may come with it.
TEST(NativePicaSceneRecord, TheViewPartLeavesWhatTheViewDoesNotGive) {
    RecordedDraw draw;
    draw.view.blend_enabled = true;
    draw.view.blend_color_equation = 2;
    draw.view.blend_destination_alpha = 7;
    draw.view.blend_constant = {0.25f, 0.5f, 0.75f, 1.0f};
    draw.view.depth_test_enabled = true;
    draw.view.depth_compare = 4;
    draw.view.color_write_mask = 0x7;
    draw.view.fragment_operation_mode = 1;
    const Tavro::PicaSceneDrawRecordDesc desc = BuildNativePicaSceneViewRecord(draw.view);
    EXPECT_EQ(desc.composition_domain, 2);  // the view's own
    EXPECT_EQ(desc.raster.display_viewport, (std::array<float, 4>{}));
    EXPECT_EQ(desc.raster.display_scissor_width, 0u);
    EXPECT_EQ(desc.raster.depth_range, 0.5f);
    EXPECT_EQ(desc.target.sample_count, 0u);
    // The address comes from the view, but the image does not, so the colour target is not yet
    // marked as present.
    EXPECT_EQ(desc.target.color_present, 0);
    EXPECT_EQ(desc.target.color_address, 0x18000000u);
    EXPECT_EQ(desc.native_vertex.source, "void main() {}");
    EXPECT_TRUE(desc.pipeline_vertex.source.empty());
    // The view has both uniform blocks, but the vertex bytes alone come along here.
    EXPECT_TRUE(desc.fragment_uniform_bytes.empty());
    EXPECT_EQ(desc.vertex_uniform_bytes.size(), 1616u);
    EXPECT_EQ(desc.draw_count, 0u);
    EXPECT_EQ(desc.material.cull_face, 1);

    // The draw's shader request takes the same output state from the view.
    const Tavro::PicaShaderPipelineRequest request =
        BuildNativePicaShaderPipelineRequest(draw.view, NativePicaShaderDrawInputs{}, Tavro::EffectsSettings{});
    const Renderer3ds::PicaSceneMaterialState& material = desc.material;
    // Gathers the seven byte fields so that one comparison covers them. The constant colour is
    // floating point and is compared by itself.
    const auto blendWords = [](const Renderer3ds::NativeBlendState& blend) {
        return std::array<std::uint8_t, 7>{blend.enabled,
                                           blend.color_equation,
                                           blend.alpha_equation,
                                           blend.source_color_factor,
                                           blend.destination_color_factor,
                                           blend.source_alpha_factor,
                                           blend.destination_alpha_factor};
    };
    EXPECT_EQ(blendWords(material.blend), blendWords(request.blend));
    EXPECT_EQ(material.blend.constant_color, request.blend.constant_color);
    // Equality between the two builders would also hold if both dropped the value, so some fields
    // are checked against the number set on the view as well.
    EXPECT_EQ(material.blend.destination_alpha_factor, 7);
    EXPECT_EQ(material.blend.constant_color[2], 0.75f);
    EXPECT_EQ(material.depth_test, request.depth_test);
    EXPECT_EQ(material.depth_test, 1);
    EXPECT_EQ(material.depth_write, request.depth_write);
    EXPECT_EQ(material.depth_compare, request.depth_compare);
    EXPECT_EQ(material.color_write_mask, request.color_write_mask);
    EXPECT_EQ(material.fragment_operation_mode, request.fragment_operation_mode);
}

}  // namespace
}  // namespace Fast
