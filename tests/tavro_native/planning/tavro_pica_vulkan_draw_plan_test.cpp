// The draw plan as a value: its default state, copies that share payloads, moves, and the
// copy-on-write access to vertex bytes.

#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using namespace TavroNativeGame;

// Fills a plan with a mix of shared and owned payloads, so the copy, move and assignment tests can
// tell the two apart. The vertex bytes, fragment text, index bytes and lighting tables sit behind
// shared pointers, while the vertex text and texture bytes are held by value. The pointer
// vertex_source stays null.
TavroPicaVulkanDrawPlan PlanWithPayloads() {
    TavroPicaVulkanDrawPlan plan;
    plan.submission_id = 12;
    TavroPicaVulkanVertexBinding& binding = plan.vertex_bindings.emplace_back();
    binding.stride = 8;
    binding.shared_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4});
    binding.content_version = 9;
    plan.attributes.resize(16);
    plan.vertex_shader.source = "void main() {}\n";
    plan.fragment_source = std::make_shared<const std::string>("fragment text");
    plan.shared_index_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0, 1, 2});
    plan.lighting_luts = std::make_shared<const TavroPicaLightingLutState>();
    plan.texture_bindings.emplace_back().bytes = {7, 7, 7};
    plan.light_binding.worldToView = Fast::Renderer3ds::PicaNativeLightMatrix{};
    return plan;
}

// Null pointers and zero keys are how a plan says that a part is absent, so a new default
// elsewhere would change what readers of the plan conclude.
TEST(TavroPicaVulkanDrawPlan, DefaultPlanIsEmpty) {
    const TavroPicaVulkanDrawPlan plan;
    EXPECT_EQ(plan.identity.schema_version, 3u);
    EXPECT_EQ(plan.identity, TavroPicaCanonicalDrawIdentity{});
    EXPECT_EQ(plan.identity.pipeline, 0u);
    EXPECT_TRUE(plan.vertex_bindings.empty());
    EXPECT_TRUE(plan.attributes.empty());
    EXPECT_TRUE(plan.texture_bindings.empty());
    EXPECT_EQ(plan.lighting_luts, nullptr);
    EXPECT_EQ(plan.vertex_source, nullptr);
    EXPECT_EQ(plan.uber_fragment_source, nullptr);
    EXPECT_EQ(plan.uber_fragment_shader.state_key, 0u);
    EXPECT_EQ(plan.fragment_shader.hook_layout, Fast::Renderer3ds::PicaShaderHookLayout{});
    // The hook offset is the exception to zero meaning absent: it has its own marker for no
    // offset.
    EXPECT_EQ(plan.fragment_shader.hook_layout.main_offset, Fast::Renderer3ds::kPicaShaderOffsetNone);
    EXPECT_FALSE(plan.index_content_version);
    EXPECT_EQ(plan.light_binding, Fast::Renderer3ds::PicaNativeLightBinding{});
    EXPECT_EQ(plan.geometry_identity, 0u);
}

TEST(TavroPicaVulkanDrawPlan, MutableBytesOnACopyLeavesTheOriginalAlone) {
    const TavroPicaVulkanDrawPlan original = PlanWithPayloads();
    TavroPicaVulkanDrawPlan copy = original;
    // Comparing the shared pointers compares addresses, so these lines prove that copying a plan
    // duplicates none of the three payloads.
    EXPECT_EQ(copy.vertex_bindings[0].shared_bytes, original.vertex_bindings[0].shared_bytes);
    EXPECT_EQ(copy.fragment_source, original.fragment_source);
    EXPECT_EQ(copy.lighting_luts, original.lighting_luts);

    // The bytes are shared with the original here, so the call must first move the copy onto its
    // own storage with the same contents. Writing through the shared vector would change the
    // original too.
    std::vector<std::uint8_t>& bytes = copy.vertex_bindings[0].MutableBytes();
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    bytes[0] = 99;
    EXPECT_EQ(copy.vertex_bindings[0].shared_bytes, nullptr);
    // The version describes the old contents. It has to go once a caller can write, or changed
    // bytes would still carry version 9.
    EXPECT_FALSE(copy.vertex_bindings[0].content_version);
    EXPECT_EQ(copy.vertex_bindings[0].Bytes()[0], 99);

    const auto& kept = original.vertex_bindings[0];
    ASSERT_NE(kept.shared_bytes, nullptr);
    EXPECT_EQ(*kept.shared_bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The original never needed storage of its own: its data is still reached through shared_bytes
    // alone.
    EXPECT_TRUE(kept.bytes.empty());
    EXPECT_EQ(kept.content_version, 9u);
}

TEST(TavroPicaVulkanDrawPlan, MutableBytesOnOwnedBytesOnlyDropsTheVersion) {
    TavroPicaVulkanVertexBinding binding;
    binding.bytes = {5, 6};
    binding.content_version = 3;
    // Taken before the call, so an equal address afterwards proves that bytes already owned are
    // not copied again.
    const std::uint8_t* storage = binding.bytes.data();
    auto& bytes = binding.MutableBytes();
    EXPECT_EQ(bytes.data(), storage);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_FALSE(binding.content_version);
}

TEST(TavroPicaVulkanDrawPlan, MovedFromPlanIsEmptyAndAssignable) {
    TavroPicaVulkanDrawPlan source = PlanWithPayloads();
    // A second owner of the text, kept for the pointer comparisons and for the owner count further
    // down.
    const auto shared_text = source.fragment_source;
    TavroPicaVulkanDrawPlan moved(std::move(source));
    EXPECT_EQ(moved.fragment_source, shared_text);
    EXPECT_EQ(moved.submission_id, 12u);
    EXPECT_EQ(moved.vertex_shader.source, "void main() {}\n");
    // Moved-from members are empty or null, as the plan's contract promises.
    EXPECT_TRUE(source.vertex_bindings.empty());
    EXPECT_TRUE(source.texture_bindings.empty());
    EXPECT_EQ(source.fragment_source, nullptr);
    EXPECT_EQ(source.shared_index_bytes, nullptr);
    EXPECT_EQ(source.lighting_luts, nullptr);
    EXPECT_TRUE(source.vertex_shader.source.empty());

    TavroPicaVulkanDrawPlan assigned;
    assigned = std::move(moved);
    EXPECT_EQ(moved.fragment_source, nullptr);
    // Two moves have passed the pointer along without adding an owner. A count of 3 would mean
    // that a moved-from plan still held it.
    EXPECT_EQ(assigned.fragment_source.use_count(), 2);  // this plan and shared_text

    // Assigning to a plan that was moved from must restore it fully, both the shared text and the
    // vertex binding.
    source = assigned;
    EXPECT_EQ(source.fragment_source, shared_text);
    EXPECT_EQ(source.vertex_bindings.size(), 1u);
}

TEST(TavroPicaVulkanDrawPlan, SelfAssignmentKeepsEveryMember) {
    TavroPicaVulkanDrawPlan plan = PlanWithPayloads();
    const auto shared_bytes = plan.vertex_bindings[0].shared_bytes;
    // The reference makes this a real self-assignment at run time. An assignment that released its
    // members before copying them would lose the payloads here.
    TavroPicaVulkanDrawPlan& alias = plan;
    plan = alias;
    EXPECT_EQ(plan.vertex_shader.source, "void main() {}\n");
    // With vertex_source null the accessor yields the text held in the shader, while
    // FragmentSource on the next line yields the shared text.
    EXPECT_EQ(plan.VertexSource(), "void main() {}\n");
    EXPECT_EQ(plan.FragmentSource(), "fragment text");
    EXPECT_EQ(plan.vertex_bindings[0].shared_bytes, shared_bytes);
    EXPECT_EQ(plan.texture_bindings[0].bytes, (std::vector<std::uint8_t>{7, 7, 7}));
    EXPECT_TRUE(plan.light_binding.worldToView.has_value());
    EXPECT_EQ(plan.submission_id, 12u);
}

}  // namespace
