/*
 * Tests how draws of one skinned instance come to share a single rigid motion between two frames.
 * CmbPaletteSlots compares a previous and a current plan and yields a mask of the bone slots their
 * vertices read, or nothing if the plans disagree. ShareVisualPaletteMotions takes both frames and
 * one optional match per current draw, and returns one palette per current draw. A draw without a
 * match can borrow the motion of its instance through carried uniforms, which
 * InterpolateCarriedVisualDraw then turns into uniforms at a fraction t.
 */
#include "tavro_native/planning/tavro_pica_visual_palette_sharing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "interpolation_test_plans.h"

namespace {

using namespace interpolation_test;
using Bones = std::vector<std::array<std::uint8_t, 2>>;

// Three vertices with two bones each. Together they read slots 0 to 4, and the first bones alone
// read slots 0, 2 and 4.
const Bones kBones{{0, 1}, {2, 3}, {4, 1}};

// The vertex count becomes the number of indices, repeats included, and each index takes two
// bytes. Cases that shorten index_bytes afterwards leave that count as it is.
void SetIndices(TavroPicaVulkanDrawPlan& plan, std::vector<std::uint16_t> indices) {
    plan.indexed = true;
    plan.indices_are_16_bit = true;
    plan.index_bytes.resize(indices.size() * 2);
    std::memcpy(plan.index_bytes.data(), indices.data(), plan.index_bytes.size());
    plan.vertex_count = static_cast<std::uint32_t>(indices.size());
}

// Bone indices as floats in a second binding.
void FloatBones(TavroPicaVulkanDrawPlan& plan, std::vector<float> values) {
    // The stride of 8 holds two floats, one pair per vertex. Callers supply a single pair and also
    // reduce the plan to one vertex with SetBones, so that the new binding covers every vertex
    // drawn.
    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.emplace_back();
    binding.binding = 1;
    binding.stride = 8;
    binding.bytes.resize(values.size() * 4);
    std::memcpy(binding.bytes.data(), values.data(), binding.bytes.size());
    // Replaces the bone attribute in place, so the bytes SetBones writes no longer decide which
    // slots are read.
    plan.attributes[1] = {6, 1, 3, 2, 0};
}

// Both plans start out identical, so the edit of a case is the only reason for its result. Bit k
// of an expected mask stands for slot k, and nullopt means that no mask may be given, not that no
// slot is used.
TEST(CmbPaletteSlots, ReadsEveryVertexAndRefusesAnyInconsistency) {
    using Edit = std::function<void(TavroPicaVulkanDrawPlan& previous, TavroPicaVulkanDrawPlan& current)>;
    // A NaN is unequal to itself even when both plans hold the same one. A bytewise comparison
    // would accept such a configuration, and the table expects it to be refused.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        Edit edit;
        std::optional<std::uint32_t> expected;
    };
    // Masks follow from the vertices actually reached. First bones alone give 0, 2 and 4, or
    // 0b10101. Indices 2, 2, 0 reach bones 4, 1 and 0, 1, or 0b10011. A per-instance binding stays
    // on element 0 with bones 0 and 1, or 0b11.
    const Case cases[] = {
        {"both bones of every vertex", [](auto&, auto&) {}, 0b11111u},
        {"one influence without b3", [](auto& p, auto& c) { p.vertex_shader.uniforms.boolean_mask = c.vertex_shader.uniforms.boolean_mask = 1u << 2; }, 0b10101u},
        {"b2 clear ignores the vertex data",
         [](auto& p, auto& c) {
             // Only b3 is set here. The bone data is out of range and also differs between the
             // frames, yet the answer is slot 0 alone, so the vertex bytes must not be consulted
             // when b2 is clear.
             p.vertex_shader.uniforms.boolean_mask = c.vertex_shader.uniforms.boolean_mask = 1u << 3;
             SetBones(p, {{10, 12}});
             SetBones(c, {{11, 12}});
         },
         1u},
        {"bone index 10", [](auto& p, auto& c) { SetBones(p, {{0, 10}}); SetBones(c, {{0, 10}}); }, std::nullopt},
        {"index differs between frames", [](auto& p, auto&) { SetBones(p, {{0, 1}, {2, 3}, {4, 2}}); }, std::nullopt},
        {"fractional float index", [](auto& p, auto& c) { FloatBones(p, {0, 1.5f}); FloatBones(c, {0, 1.5f}); SetBones(p, {{0, 0}}); SetBones(c, {{0, 0}}); }, std::nullopt},
        {"integral float index", [](auto& p, auto& c) { FloatBones(p, {9, 2}); FloatBones(c, {9, 2}); SetBones(p, {{0, 0}}); SetBones(c, {{0, 0}}); }, (1u << 9) | (1u << 2)},
        {"NaN float index", [nan](auto& p, auto& c) { FloatBones(p, {nan, 2}); FloatBones(c, {nan, 2}); SetBones(p, {{0, 0}}); SetBones(c, {{0, 0}}); }, std::nullopt},
        {"influence count 5", [](auto& p, auto& c) { p.vertex_shader.uniforms.float_uniforms[92][3] = c.vertex_shader.uniforms.float_uniforms[92][3] = 5.0f; }, std::nullopt},
        {"influence count 3 beyond the attribute", [](auto& p, auto& c) { p.vertex_shader.uniforms.float_uniforms[92][3] = c.vertex_shader.uniforms.float_uniforms[92][3] = 3.0f; }, std::nullopt},
        {"configuration differs", [](auto& p, auto&) { p.vertex_shader.uniforms.float_uniforms[94][0] = 1.0f; }, std::nullopt},
        {"NaN configuration on both sides", [nan](auto& p, auto& c) { p.vertex_shader.uniforms.float_uniforms[94][0] = c.vertex_shader.uniforms.float_uniforms[94][0] = nan; }, std::nullopt},
        {"c93 not the identity selector", [](auto& p, auto& c) { p.vertex_shader.uniforms.float_uniforms[93][3] = c.vertex_shader.uniforms.float_uniforms[93][3] = 4.0f; }, std::nullopt},
        {"c89.w 2", [](auto& p, auto& c) { p.vertex_shader.uniforms.float_uniforms[89][3] = c.vertex_shader.uniforms.float_uniforms[89][3] = 2.0f; }, std::nullopt},
        {"integer uniforms differ", [](auto& p, auto&) { p.vertex_shader.uniforms.integer_uniforms[1][0] = 1; }, std::nullopt},
        {"vertex counts differ", [](auto& p, auto&) { SetBones(p, {{0, 1}, {2, 3}}); }, std::nullopt},
        {"no bone attribute", [](auto& p, auto& c) { p.attributes.pop_back(); c.attributes.pop_back(); }, std::nullopt},
        {"stride 0", [](auto& p, auto& c) { p.vertex_bindings[0].stride = c.vertex_bindings[0].stride = 0; }, std::nullopt},
        {"offset past the stride", [](auto& p, auto& c) { p.attributes[1].byte_offset = c.attributes[1].byte_offset = 15; }, std::nullopt},
        {"vertex data cut short", [](auto& p, auto& c) { p.vertex_bindings[0].bytes.resize(40); c.vertex_bindings[0].bytes.resize(40); }, std::nullopt},
        {"per-instance binding reads element 0", [](auto& p, auto& c) { p.vertex_bindings[0].input_rate = c.vertex_bindings[0].input_rate = 1; }, 0b11u},
        {"indexed vertices", [](auto& p, auto& c) { SetIndices(p, {2, 2, 0}); SetIndices(c, {2, 2, 0}); }, 0b10011u},
        {"index past the vertex data", [](auto& p, auto& c) { SetIndices(p, {2, 9}); SetIndices(c, {2, 9}); }, std::nullopt},
        {"index bytes cut short",
         [](auto& p, auto& c) {
             // Three indices take six bytes. Removing one byte leaves the last index incomplete
             // while the vertex count still asks for it.
             SetIndices(p, {0, 1, 2});
             SetIndices(c, {0, 1, 2});
             p.index_bytes.pop_back();
             c.index_bytes.pop_back();
         },
         std::nullopt},
        {"negative vertex",
         [](auto& p, auto& c) {
             // With a base of -1, index 0 means vertex -1 and index 1 means vertex 0. One vertex
             // out of range is enough to refuse the whole draw.
             SetIndices(p, {0, 1});
             SetIndices(c, {0, 1});
             p.base_vertex = c.base_vertex = -1;
         },
         std::nullopt},
        {"base vertex inside the data",
         [](auto& p, auto& c) {
             // With a base of 1, indices 0 and 1 reach vertices 1 and 2, whose bones are 2, 3, 4
             // and 1. Slot 0 drops out and the mask is 0b11110.
             SetIndices(p, {0, 1});
             SetIndices(c, {0, 1});
             p.base_vertex = c.base_vertex = 1;
         },
         0b11110u},
        {"index bytes differ", [](auto& p, auto& c) { SetIndices(p, {0, 1, 2}); SetIndices(c, {0, 2, 1}); }, std::nullopt},
        {"huge base vertex", [](auto& p, auto& c) { SetIndices(p, {0xFFFF}); SetIndices(c, {0xFFFF}); p.base_vertex = c.base_vertex = std::numeric_limits<std::int32_t>::max(); }, std::nullopt},
    };
    // The last case adds index 0xFFFF to the largest 32-bit base vertex. That sum does not fit in
    // 32 signed bits, so it has to be formed in a wider type to be refused and not wrap around.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TavroPicaVulkanDrawPlan previous = SkinnedPlan(1, kBones);
        TavroPicaVulkanDrawPlan current = SkinnedPlan(1, kBones);
        c.edit(previous, current);
        EXPECT_EQ(CmbPaletteSlots(previous, current), c.expected);
    }
}

// Rotation about z by `angle` with translation (x, 0, 0).
PicaMotionMatrix Rigid(double angle, double x) {
    // Three rows of four, with the translation in the last column and the fourth row (0, 0, 0, 1)
    // implied.
    return {{{std::cos(angle), -std::sin(angle), 0, x}, {std::sin(angle), std::cos(angle), 0, 0}, {0, 0, 1, 0}}};
}

void ExpectNear(const PicaMotionMatrix& a, const PicaMotionMatrix& b, double tolerance) {
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
    }
}

// Multiplies the motion on the left of the transform in registers 4 to 6 and of each listed slot,
// which starts at register 20 + 3k, so slot 1 is 23 to 25. As every matrix gets the same left
// factor, current times inverse previous gives the motion back. An empty list moves the transform
// alone.
void Move(TavroPicaVulkanDrawPlan& plan, const PicaMotionMatrix& motion, std::initializer_list<std::size_t> slots) {
    auto& f = plan.vertex_shader.uniforms.float_uniforms;
    StoreMatrix(f, 4, Times(motion, LoadMatrix(f, 4)));
    for (const std::size_t k : slots) StoreMatrix(f, 20 + 3 * k, Times(motion, LoadMatrix(f, 20 + 3 * k)));
}

// Entry i belongs to current draw i and holds the index of its previous draw. An empty optional
// marks a draw that is new in the current frame.
std::vector<std::optional<VisualDrawMatch>> Matches(std::initializer_list<std::optional<std::uint64_t>> previous) {
    std::vector<std::optional<VisualDrawMatch>> matches;
    for (const auto& p : previous) {
        if (p) {
            matches.push_back(VisualDrawMatch{*p, VisualDrawMatchKind::StrictUnique});
        } else {
            matches.push_back(std::nullopt);
        }
    }
    return matches;
}

TEST(ShareVisualPaletteMotions, AnEmptyFrameGivesNoPalettes) {
    const TavroPicaVisualFrame previous = Frame({SkinnedPlan(1, kBones)}, 1);
    EXPECT_TRUE(ShareVisualPaletteMotions(previous, Frame({}, 2), {}).empty());
}

TEST(ShareVisualPaletteMotions, MatchedDrawsOfOneInstanceShareOneMotion) {
    const PicaMotionMatrix motion = Rigid(0.3, 2.0);
    // The two draws read overlapping slots, 0 and 1 against 1 and 2. Their masks must stay
    // separate even though the motion is shared.
    TavroPicaVulkanDrawPlan a = SkinnedPlan(1, {{0, 1}});
    TavroPicaVulkanDrawPlan b = SkinnedPlan(2, {{1, 2}});
    // Every slot starts as the identity, so one slot matrix (and one motion pair) serves both draws.
    TavroPicaVulkanDrawPlan ca = a;
    TavroPicaVulkanDrawPlan cb = b;
    Move(ca, motion, {0, 1, 2});
    Move(cb, motion, {0, 1, 2});
    TavroPicaVulkanDrawPlan unskinned = SkinnedPlan(3, kBones);
    // This draw is matched like the others, but without a temporal program it must get an invalid
    // palette. It still takes up an entry, which keeps palettes aligned with the draws.
    unskinned.vertex_shader.temporal_program = nullptr;
    const TavroPicaVisualFrame previous = Frame({a, b, unskinned}, 1);
    const TavroPicaVisualFrame current = Frame({ca, cb, unskinned}, 2);

    const std::vector<VisualFactoredPalette> palettes = ShareVisualPaletteMotions(previous, current, Matches({0, 1, 2}));
    ASSERT_EQ(palettes.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(palettes[i].valid);
        ASSERT_TRUE(palettes[i].reference_motion);
        ExpectNear(*palettes[i].reference_motion, motion, 1e-6);
        // A matched draw has its own previous uniforms, so none need to be carried for it.
        EXPECT_FALSE(palettes[i].carried_uniforms);
    }
    EXPECT_EQ(palettes[0].slots, 0b011u);
    EXPECT_EQ(palettes[1].slots, 0b110u);
    EXPECT_FALSE(palettes[2].valid);
}

TEST(ShareVisualPaletteMotions, AFailedSlotTestLeavesTheDrawValidWithoutMotion) {
    // Bone 10 lies just past the accepted slots 0 to 9, so no mask can be formed for this draw.
    TavroPicaVulkanDrawPlan p = SkinnedPlan(1, {{0, 10}});
    TavroPicaVulkanDrawPlan c = p;
    Move(c, Rigid(0.2, 1.0), {0});
    const std::vector<VisualFactoredPalette> palettes =
        ShareVisualPaletteMotions(Frame({p}, 1), Frame({c}, 2), Matches({0}));
    ASSERT_EQ(palettes.size(), 1u);
    // Validity and motion are separate results: the entry stays valid while its slots and motion
    // are absent, so a reader must test the motion before using it.
    EXPECT_TRUE(palettes[0].valid);
    EXPECT_FALSE(palettes[0].slots);
    EXPECT_FALSE(palettes[0].reference_motion);
}

TEST(ShareVisualPaletteMotions, ASlotReachedFromTwoPreviousMatricesIsDerivedFromTheMotionInACarriedDraw) {
    const PicaMotionMatrix motion = Rigid(0.25, 3.0);
    TavroPicaVulkanDrawPlan a = SkinnedPlan(1, {{0, 1}});
    StoreMatrix(a.vertex_shader.uniforms.float_uniforms, 23, Rigid(0.1, 0.5));
    TavroPicaVulkanDrawPlan b = SkinnedPlan(2, {{0, 1}});
    auto& fb = b.vertex_shader.uniforms.float_uniforms;
    // Draw b's previous slot 1 differs from draw a's; both arrive at the same current matrix.
    StoreMatrix(fb, 23, Rigid(0.5, -1.0));
    TavroPicaVulkanDrawPlan ca = a;
    Move(ca, motion, {0, 1});
    TavroPicaVulkanDrawPlan cb = b;
    // Copying all of draw a's current registers makes both draws end on the same slot 1 matrix,
    // although they started from different ones. Its history is then ambiguous, while slot 0 still
    // has a single previous matrix.
    cb.vertex_shader.uniforms.float_uniforms = ca.vertex_shader.uniforms.float_uniforms;
    TavroPicaVulkanDrawPlan carried = SkinnedPlan(3, {{0, 1}});
    carried.vertex_shader.uniforms.float_uniforms = ca.vertex_shader.uniforms.float_uniforms;

    const TavroPicaVisualFrame previous = Frame({a, b}, 1);
    const TavroPicaVisualFrame current = Frame({ca, cb, carried}, 2);
    const std::vector<VisualFactoredPalette> palettes =
        ShareVisualPaletteMotions(previous, current, Matches({0, 1, std::nullopt}));
    ASSERT_EQ(palettes.size(), 3u);
    const VisualFactoredPalette& entry = palettes[2];
    ASSERT_TRUE(entry.carried_uniforms);
    EXPECT_TRUE(entry.valid);
    EXPECT_EQ(entry.slots, 0b11u);
    ASSERT_TRUE(entry.reference_motion);
    ExpectNear(*entry.reference_motion, motion, 1e-6);
    const auto& carried_registers = *entry.carried_uniforms;
    const auto& fa = a.vertex_shader.uniforms.float_uniforms;
    // Slot 0 has one history: the previous matrix itself. Slot 1 has none: M⁻¹ times the current one.
    for (std::size_t r = 20; r < 23; ++r) EXPECT_EQ(carried_registers[r], fa[r]);
    // The current slot 1 is M times draw a's previous matrix, so applying the inverse of M leads
    // back to that matrix. The detour costs some rounding, hence a tolerance here where slot 0 is
    // compared exactly.
    ExpectNear(LoadMatrix(carried_registers, 23), LoadMatrix(fa, 23), 1e-5);
    for (std::size_t r = 4; r < 7; ++r) EXPECT_EQ(carried_registers[r], fa[r]);  // the group's transform
    // Registers outside the transform and the used slots are the current draw's.
    EXPECT_EQ(carried_registers[26], carried.vertex_shader.uniforms.float_uniforms[26]);
    EXPECT_EQ(carried_registers[93], carried.vertex_shader.uniforms.float_uniforms[93]);

    TavroPicaVertexUniformState out = carried.vertex_shader.uniforms;
    ASSERT_TRUE(InterpolateCarriedVisualDraw(carried, entry, 0.5f, out));
    // Halfway, the result is half the screw applied to the previous transform. The expected value
    // has no further factor because the plans start with an identity transform.
    ExpectNear(LoadMatrix(out.float_uniforms, 4), Fast::Renderer3ds::PicaFactoredDetail::Screw(motion, 0.5), 1e-5);
}

TEST(ShareVisualPaletteMotions, ACarriedDrawNeedsAnInstanceWithAMotion) {
    TavroPicaVulkanDrawPlan a = SkinnedPlan(1, {{0, 1}});
    TavroPicaVulkanDrawPlan ca = a;
    Move(ca, Rigid(0.1, 1.0), {0, 1});
    // Differs from draw a in the third argument and in its lifetime, so it must not join that
    // instance even though its bones are the same.
    TavroPicaVulkanDrawPlan other_instance = SkinnedPlan(2, {{0, 1}}, 9);
    other_instance.temporal_lifetime = 4;
    TavroPicaVulkanDrawPlan moved_elsewhere = SkinnedPlan(3, {{0, 1}});  // same owner, another transform
    // No slots are listed, so only the transform changes. It then disagrees with the current
    // transform of the matched draw, and the shared owner alone is not enough to lend it a motion.
    Move(moved_elsewhere, Rigid(0.4, 0.0), {});
    TavroPicaVulkanDrawPlan same_instance = SkinnedPlan(4, {{0, 1}});
    // Takes every float register of the matched draw, the transform included, which is what lets
    // this unmatched draw join its group.
    same_instance.vertex_shader.uniforms.float_uniforms = ca.vertex_shader.uniforms.float_uniforms;
    const TavroPicaVisualFrame previous = Frame({a}, 1);
    const TavroPicaVisualFrame current = Frame({ca, other_instance, moved_elsewhere, same_instance}, 2);
    const std::vector<VisualFactoredPalette> palettes =
        ShareVisualPaletteMotions(previous, current, Matches({0, std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_EQ(palettes.size(), 4u);
    EXPECT_FALSE(palettes[1].valid);
    EXPECT_FALSE(palettes[2].valid);
    EXPECT_TRUE(palettes[3].carried_uniforms);

    // A carried draw without its motion or at a fraction outside [0, 1] stays as it is.
    TavroPicaVertexUniformState out = same_instance.vertex_shader.uniforms;
    // The palette is usable here and only the fraction is out of range. The next call has a good
    // fraction but a palette without a motion.
    EXPECT_FALSE(InterpolateCarriedVisualDraw(same_instance, palettes[3], 1.5f, out));
    EXPECT_FALSE(InterpolateCarriedVisualDraw(same_instance, palettes[2], 0.5f, out));
    // A refused call must leave the output exactly as the caller filled it, so callers can load
    // the current uniforms first and keep them on failure.
    EXPECT_EQ(std::memcmp(&out, &same_instance.vertex_shader.uniforms, sizeof out), 0);
}

}  // namespace
