/*
 * Checks the plan that joins a compiled effect graph with the bound resources: each declared
 * resource gets a residency, a binding if one fits, and possibly an alias slot shared with others.
 * Lifetimes come from the first and last pass that use a resource, and transient images whose
 * lifetimes do not meet may share a slot. The tests chain small passes into a graph, bind images
 * in a table, build the plan and read its summary, slots and entries. Building must not allocate,
 * and a graph with an error yields an empty plan.
 */
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "chained_passes.h"
#include "fast/tavro/effects/display/effect_graph_physical_plan.h"

namespace {

using namespace effects_test;
using Fast::Tavro::BuildEffectGraphPhysicalPlan;
using Fast::Tavro::ClassifyEffectResourceResidency;
using Fast::Tavro::ClassifyEffectTransientStorage;
using Fast::Tavro::DisplayEffectResourceTable;
using Fast::Tavro::EffectGraphPhysicalPlan;
using Fast::Tavro::kNoEffectAliasSlot;
using Fast::Tavro::SceneColorEncoding;
using Residency = Fast::Tavro::EffectResourceResidency;
using Storage = Fast::Tavro::EffectTransientStorage;

TEST(EffectResourceResidencyTest, ClassesOfTheResources) {
    // Residency and storage are separate answers: TemporalHistory occurs here with ShadowMap,
    // ScreenImage and None. None and the out-of-range value 200 fall back to Semantic without
    // storage.
    const struct {
        EffectResource resource;
        Residency residency;
        Storage storage;
    } cases[] = {
        {R::SceneFrame, Residency::Semantic, Storage::None},
        {R::DisplayColor, Residency::ExternalImage, Storage::None},
        {R::NormalGuide, Residency::NativeAttachment, Storage::None},
        {R::ExtensionGeometry, Residency::Semantic, Storage::None},
        {R::DirectionalShadowMapOutput, Residency::TemporalHistory, Storage::ShadowMap},
        {R::HiZPyramid, Residency::TransientImage, Storage::DepthPyramid},
        {R::AmbientOcclusionOutput, Residency::TransientImage, Storage::ScreenImage},
        {R::TemporalAaOutput, Residency::TemporalHistory, Storage::None},
        {R::SmaaOutput, Residency::TransientImage, Storage::ScreenImage},
        {R::SceneCompositionOutput, Residency::ExternalImage, Storage::None},
        {R::GlobalIlluminationSecondaryOutput, Residency::TransientImage, Storage::ScreenImage},
        {R::ShadowCasterScene, Residency::Semantic, Storage::None},
        {R::ContactShadows, Residency::TemporalHistory, Storage::ScreenImage},
        {R::None, Residency::Semantic, Storage::None},
        {static_cast<EffectResource>(200), Residency::Semantic, Storage::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyEffectResourceResidency(c.resource), c.residency) << int(c.resource);
        EXPECT_EQ(ClassifyEffectTransientStorage(c.resource), c.storage) << int(c.resource);
    }
}

// Every image gets the same extent and, by default, the same format, so in these tests lifetimes
// decide whether a slot is shared. A failed assertion here leaves only this helper, not the
// calling test.
void BindScreenImage(DisplayEffectResourceTable& table, EffectResource resource, std::uint64_t image,
                     std::uint32_t format = 97) {
    // The table refuses a colour image without an encoding and any other image with one, so the
    // encoding has to follow the resource.
    const auto encoding = Fast::Tavro::IsEffectColorResource(resource) ? SceneColorEncoding::Linear : SceneColorEncoding{};
    ASSERT_TRUE(table.BindImage(resource, image, image + 1000, 64, 32, format, 1, encoding));
}

TEST(EffectGraphPhysicalPlanTest, LifetimesThatFollowStrictlyShareASlot) {
    // Counting passes from 0, the ambient occlusion image lives from 0 to 2 and the reflection
    // image from 3 to 5, so the second starts after the first has ended.
    const auto sharing = Chain({{"a", {Write(R::AmbientOcclusionOutput)}}, {"b", {Read(R::AmbientOcclusionOutput)}},
                                  {"c", {Read(R::AmbientOcclusionOutput)}}, {"d", {Write(R::ReflectionOutput)}},
                                  {"e", {Read(R::ReflectionOutput)}}, {"f", {Read(R::ReflectionOutput)}}});
    // Here pass c, number 2, reads the first image and writes the second. The lifetimes 0 to 2 and
    // 2 to 4 meet in that pass, so both images are needed at once and cannot share.
    const auto touching = Chain({{"a", {Write(R::AmbientOcclusionOutput)}}, {"b", {Read(R::AmbientOcclusionOutput)}},
                                   {"c", {Read(R::AmbientOcclusionOutput), Write(R::ReflectionOutput)}},
                                   {"d", {Read(R::ReflectionOutput)}}, {"e", {Read(R::ReflectionOutput)}}});
    ASSERT_EQ(sharing.error, "");
    ASSERT_EQ(touching.error, "");
    DisplayEffectResourceTable table;
    BindScreenImage(table, R::AmbientOcclusionOutput, 1);
    BindScreenImage(table, R::ReflectionOutput, 2);

    const auto shared = BuildEffectGraphPhysicalPlan(sharing, table);
    ASSERT_EQ(shared.AliasSlotCount(), 1u);
    EXPECT_EQ(shared.Summary().alias_opportunity_count, 1u);
    EXPECT_EQ(shared.Summary().peak_live_transient_count, 1u);
    const auto& slot = shared.AliasSlotAt(0);
    EXPECT_EQ(slot.transient_storage, static_cast<std::uint8_t>(Storage::ScreenImage));
    // The slot spans all its members, from the first pass of the earliest to the last pass of the
    // latest, and its mask has one bit for each: 13 for ambient occlusion and 14 for reflection.
    EXPECT_EQ(slot.first_pass, 0u);
    EXPECT_EQ(slot.last_pass, 5u);
    EXPECT_EQ(slot.count, 2u);
    EXPECT_EQ(slot.resource_mask, (1ull << 13) | (1ull << 14));
    EXPECT_EQ(slot.width, 64u);
    EXPECT_EQ(slot.format, 97u);

    const auto apart = BuildEffectGraphPhysicalPlan(touching, table);
    EXPECT_EQ(apart.AliasSlotCount(), 2u);
    EXPECT_EQ(apart.Summary().alias_opportunity_count, 0u);
    EXPECT_EQ(apart.Summary().peak_live_transient_count, 2u);
    // Complete is about bindings and not about sharing, so a plan without any alias opportunity
    // still qualifies.
    EXPECT_TRUE(apart.Complete());
}

TEST(EffectGraphPhysicalPlanTest, EqualFirstPassesAreSlottedByResourceValue) {
    // Both images are first written in pass a, with reflection declared first. Slots are
    // nevertheless handed out by resource value, so ambient occlusion at 13 gets slot 0 and
    // reflection at 14 gets slot 1, whatever the order of declaration.
    const auto graph = Chain({{"a", {Write(R::ReflectionOutput), Write(R::AmbientOcclusionOutput)}},
                                {"b", {Read(R::AmbientOcclusionOutput), Read(R::ReflectionOutput)}}});
    ASSERT_EQ(graph.error, "");
    DisplayEffectResourceTable table;
    BindScreenImage(table, R::AmbientOcclusionOutput, 1);
    BindScreenImage(table, R::ReflectionOutput, 2);

    const auto plan = BuildEffectGraphPhysicalPlan(graph, table);
    ASSERT_NE(plan.Find(R::AmbientOcclusionOutput), nullptr);
    ASSERT_NE(plan.Find(R::ReflectionOutput), nullptr);
    EXPECT_EQ(plan.Find(R::AmbientOcclusionOutput)->alias_slot, 0);
    EXPECT_EQ(plan.Find(R::ReflectionOutput)->alias_slot, 1);
    EXPECT_EQ(plan.AliasSlotAt(0).resource_mask, 1ull << 13);
}

TEST(EffectGraphPhysicalPlanTest, BindingsCountedByImageAndByKind) {
    const auto graph =
        Chain({{"a", {Read(R::DisplayColor), Read(R::SceneTargetColor), Read(R::SceneView), Read(R::SceneDepth),
                            Write(R::AmbientOcclusionOutput)}},
                 {"b", {Read(R::AmbientOcclusionOutput), Write(R::ReflectionOutput)}}});
    ASSERT_EQ(graph.error, "");
    DisplayEffectResourceTable table;
    // One image bound twice, a semantic resource bound as an image, an image bound as a semantic
    // object, and the first transient image not bound at all.
    ASSERT_TRUE(table.BindImage(R::DisplayColor, 7, 8, 64, 32, 37, 1, SceneColorEncoding::Srgb));
    ASSERT_TRUE(table.BindImage(R::SceneTargetColor, 7, 9, 64, 32, 37, 1, SceneColorEncoding::Srgb));
    // The table accepts an image for a semantic resource, so a binding of the wrong kind only
    // shows up when the plan is built.
    ASSERT_TRUE(table.BindImage(R::SceneView, 11, 12, 64, 32, 37, 1, SceneColorEncoding{}));
    ASSERT_TRUE(table.BindSemantic(R::SceneDepth, 13, 1));
    BindScreenImage(table, R::ReflectionOutput, 2);

    const auto plan = BuildEffectGraphPhysicalPlan(graph, table);
    const auto& summary = plan.Summary();
    // Six resources are declared. DisplayColor, SceneTargetColor and ReflectionOutput resolve.
    // SceneView and SceneDepth are bound with the wrong kind and count as missing, just like the
    // unbound AmbientOcclusionOutput.
    EXPECT_EQ(summary.declared_count, 6u);
    EXPECT_EQ(summary.resolved_count, 3u);
    EXPECT_EQ(summary.missing_count, 3u);
    EXPECT_EQ(summary.missing_resource_mask, (1ull << 1) | (1ull << 3) | (1ull << 13));
    // Image handles are counted once each, so 7, bound twice, and 2 give two images. The semantic,
    // external and transient counts go by residency instead and include missing resources:
    // SceneDepth is the third external image although it did not resolve.
    EXPECT_EQ(summary.image_count, 2u);
    EXPECT_EQ(summary.semantic_count, 1u);
    EXPECT_EQ(summary.external_image_count, 3u);
    EXPECT_EQ(summary.transient_image_count, 2u);
    // Only the bound transient image can take part in aliasing.
    EXPECT_EQ(summary.alias_eligible_count, 1u);
    // The unbound transient image gets no slot but is alive together with the other.
    EXPECT_EQ(summary.peak_live_transient_count, 2u);
    EXPECT_FALSE(plan.Complete());

    const auto* missing = plan.Find(R::AmbientOcclusionOutput);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->bound);
    EXPECT_EQ(missing->alias_slot, kNoEffectAliasSlot);
    // A missing entry still names its resource, so whoever reads the plan can tell what was not
    // bound.
    EXPECT_EQ(missing->display_binding.resource, R::AmbientOcclusionOutput);
    EXPECT_FALSE(missing->display_binding.Bound());
    const auto* bound = plan.Find(R::DisplayColor);
    ASSERT_NE(bound, nullptr);
    EXPECT_TRUE(bound->bound);
    EXPECT_EQ(bound->display_binding.image, 7u);
    EXPECT_EQ(bound->residency, static_cast<std::uint8_t>(Residency::ExternalImage));
    // Null means the graph never declared the resource, unlike a declared but unbound one, which
    // has an entry.
    EXPECT_EQ(plan.Find(R::HiZPyramid), nullptr);
}

TEST(EffectGraphPhysicalPlanTest, AFailedGraphGivesTheEmptyPlanWhichCountsAsComplete) {
    auto graph = Chain({{"a", {Write(R::AmbientOcclusionOutput)}}, {"b", {Read(R::AmbientOcclusionOutput)}}});
    // The passes themselves are well formed and the image is bound, so the error text alone is
    // what empties the plan.
    graph.error = "broken";
    DisplayEffectResourceTable table;
    BindScreenImage(table, R::AmbientOcclusionOutput, 1);

    const auto plan = BuildEffectGraphPhysicalPlan(graph, table);
    // Nothing is declared and so nothing is missing. Complete therefore cannot tell a failed graph
    // from a finished one; the graph's error has to be checked separately.
    EXPECT_TRUE(plan.Complete());
    EXPECT_EQ(plan.Summary().declared_count, 0u);
    EXPECT_EQ(plan.ResourceCount(), 0u);
    EXPECT_EQ(plan.AliasSlotCount(), 0u);
    // Reading past the resource count gives a default entry with None and no slot.
    EXPECT_EQ(plan.ResourceAt(0).resource, R::None);
    EXPECT_EQ(plan.ResourceAt(0).alias_slot, kNoEffectAliasSlot);
}

TEST(EffectGraphPhysicalPlanTest, BuildingAllocatesNothing) {
    const auto graph = Chain({{"a", {Read(R::DisplayColor), Write(R::AmbientOcclusionOutput)}},
                                {"b", {Read(R::AmbientOcclusionOutput), Write(R::ReflectionOutput)}},
                                {"c", {Read(R::ReflectionOutput)}}});
    ASSERT_EQ(graph.error, "");
    DisplayEffectResourceTable table;
    BindScreenImage(table, R::AmbientOcclusionOutput, 1);
    BindScreenImage(table, R::ReflectionOutput, 2);
    ASSERT_TRUE(table.BindImage(R::DisplayColor, 7, 8, 64, 32, 37, 1, SceneColorEncoding::Srgb));

    // Counting starts after the graph and table are ready, so it covers only the plan itself.
    tavro_test::AllocationCounter counter;
    const auto plan = BuildEffectGraphPhysicalPlan(graph, table);
    EXPECT_EQ(counter.Count(), 0u);
    // Three resolved resources show that the plan was really filled without allocating.
    EXPECT_EQ(plan.Summary().resolved_count, 3u);
}

}  // namespace
