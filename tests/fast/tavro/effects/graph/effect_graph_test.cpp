/*
 * Pins down the effect graph with small hand-written cases: the mapping between resources and
 * portable identities, then what Add, Export and Clear accept, and what Compile returns. Tests
 * that expect success assert an empty error first, since the other results mean little after a
 * failure. Pass positions in lifetimes and barriers are indices into the compiled order, not the
 * order of insertion, so changing a pass's stage or dependencies also changes the expected
 * numbers.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/effects/effect_graph_test_support.h"

namespace {

using namespace effects_test;
using Fast::Renderer::ExtensionResourceIdentity;
using Fast::Tavro::BuildTavroEffectResourceIdentity;
using Fast::Tavro::EffectResourceBarrier;
using Fast::Tavro::EffectResourceLifetime;
using Fast::Tavro::ResolveTavroEffectResourceIdentity;

// Spelled out here, so a change to the identity space fails the test instead of passing unnoticed.
constexpr std::uint64_t kTavroRes = 0x544156524F524553ull;

TEST(EffectResourceIdentity, RoundTripsEveryResourceAndRefusesForeignIdentities) {
    // Covers resource values 0 to 38. This bound and the refused value 40 below both depend on the
    // size of the enumeration and have to follow it when a resource is added.
    for (std::uint8_t value = 0; value < 39; ++value) {
        const auto resource = static_cast<EffectResource>(value);
        const ExtensionResourceIdentity identity = BuildTavroEffectResourceIdentity(resource);
        // The identity value is the resource value plus one, so 0 becomes 1 and 38 becomes 39, and
        // 0 stays free for the empty identity.
        EXPECT_EQ(identity, (ExtensionResourceIdentity{kTavroRes, value + 1u, 1})) << int(value);
        EXPECT_EQ(ResolveTavroEffectResourceIdentity(identity), resource) << int(value);
    }
    // None has no identity of its own, which is why the empty one must resolve to nothing below.
    EXPECT_EQ(BuildTavroEffectResourceIdentity(R::None), ExtensionResourceIdentity{});

    const std::vector<ExtensionResourceIdentity> foreign = {
        {},                  // None's identity
        {kTavroRes, 0, 1},   // below the first value
        {kTavroRes, 40, 1},  // None + 1
        {kTavroRes, 1, 2},   // another version
        {kTavroRes, 1, 0},
        {0x544156524F494D47ull, 1, 1},  // "TAVROIMG"
        {kTavroRes ^ 0xff00000000000000ull, 1, 1},
    };
    // A match on space, value and version together is required: the entries spoil one part at a
    // time, with versions on both sides of 1.
    for (const auto& identity : foreign) {
        EXPECT_EQ(ResolveTavroEffectResourceIdentity(identity), std::nullopt)
            << identity.space << " " << identity.value << " " << identity.version;
    }
}

TEST(EffectGraph, AddKeepsTheFirstPassOfANameAndRefusesAnEmptyName) {
    EffectGraph graph;
    EXPECT_TRUE(graph.Add(Composer("A", {Write(R::HiZPyramid)})));
    EXPECT_FALSE(graph.Add(Composer("A", {Write(R::ReflectionOutput)}, {}, Stage::Composition)));
    EXPECT_FALSE(graph.Add(Composer("", {Write(R::SmaaOutput)})));

    const CompiledEffectGraph compiled = graph.Compile();
    ASSERT_EQ(compiled.error, "");
    ASSERT_EQ(compiled.order, std::vector<std::string>{"A"});
    // The refused second "A" asked for Composition and another resource, so this stage and use
    // show that it replaced nothing. It also shows the stage Composer gives when none is passed.
    EXPECT_EQ(compiled.passes[0].stage, Stage::PostLighting);
    EXPECT_EQ(compiled.passes[0].uses, std::vector<EffectResourceUse>{Write(R::HiZPyramid)});
}

TEST(EffectGraph, ExportRefusesNoneAndRepeatsAndKeepsExportOrder) {
    EffectGraph graph;
    graph.Add(Composer("W", {Write(R::SmaaOutput), Write(R::HiZPyramid)}));
    EXPECT_FALSE(graph.Export(R::None));
    EXPECT_TRUE(graph.Export(R::SmaaOutput));
    EXPECT_TRUE(graph.Export(R::HiZPyramid));
    // The refused repeat must not move SmaaOutput to the end, as the order checked below shows.
    EXPECT_FALSE(graph.Export(R::SmaaOutput));

    const CompiledEffectGraph compiled = graph.Compile();
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.exports, (std::vector<EffectResource>{R::SmaaOutput, R::HiZPyramid}));
    EXPECT_TRUE(compiled.ExportsResource(R::HiZPyramid));
    EXPECT_FALSE(compiled.ExportsResource(R::ReflectionOutput));
}

TEST(EffectGraph, ClearForgetsPassesOrderAndExports) {
    EffectGraph graph;
    graph.Add(Composer("A", {Write(R::HiZPyramid)}));
    graph.Export(R::HiZPyramid);
    graph.Clear();
    // Reading SceneDepth needs no producer because it is imported. HiZPyramid has no writer any
    // more, so an export that survived Clear would make this compile fail.
    EXPECT_TRUE(graph.Add(Composer("A", {Read(R::SceneDepth)})));  // the name is free again
    const CompiledEffectGraph compiled = graph.Compile();
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.order, std::vector<std::string>{"A"});
    EXPECT_TRUE(compiled.exports.empty());
}

// A graph without passes is a valid input: it gives no error and zero counts.
TEST(EffectGraph, EmptyGraphCompilesToNothing) {
    const CompiledEffectGraph compiled = EffectGraph{}.Compile();
    EXPECT_EQ(compiled.error, "");
    EXPECT_TRUE(compiled.order.empty());
    EXPECT_TRUE(compiled.passes.empty());
    EXPECT_TRUE(compiled.lifetimes.empty());
    EXPECT_TRUE(compiled.barriers.empty());
    EXPECT_EQ(compiled.guide_mask, 0);
    EXPECT_EQ(compiled.portable.pass_count, 0u);
    EXPECT_EQ(compiled.DeclaredBindingCount(), 0u);
}

// Each row isolates one ordering rule, and its text is printed on failure to identify it. In the
// pulled-forward row A is visited first, but it needs C and C needs B, so the result is B, C, A
// although A was inserted first. In the row after it, Top lists Y before X, and that beats the
// insertion order X, Y.
TEST(EffectGraph, OrderFollowsStagesThenInsertionThenDependencies) {
    struct OrderCase {
        const char* what;
        std::vector<EffectPass> passes;
        std::vector<std::string> order;
    };
    const std::vector<OrderCase> cases = {
        {"a dependency at a lower stage runs first",
         {Composer("A", {}, {"B"}), Pass("B", Stage::PreLighting, Kind::WorldReplacement, {})},
         {"B", "A"}},
        {"insertion order within a stage", {Composer("C", {}), Composer("A", {}), Composer("B", {})}, {"C", "A", "B"}},
        {"a stage sort that keeps insertion order",
         {Composer("Late", {}, {}, Stage::Composition), Composer("Early1", {}), Composer("Early2", {})},
         {"Early1", "Early2", "Late"}},
        {"a dependency inserted later within the stage is pulled forward",
         {Composer("A", {}, {"C"}), Composer("B", {}), Composer("C", {}, {"B"})},
         {"B", "C", "A"}},
        {"dependencies visited in declaration order",
         {Composer("Top", {}, {"Y", "X"}), Composer("X", {}), Composer("Y", {})},
         {"Y", "X", "Top"}},
        {"disabled passes are left out",
         {Composer("A", {}, {"Off"}), Disabled(Composer("Off", {}, {}, Stage::Scanout)), Composer("B", {})},
         {"A", "B"}},
    };
    for (const auto& c : cases) {
        const CompiledEffectGraph compiled = Compile(c.passes);
        // A compile error ends the whole test, so later rows are not tried.
        ASSERT_EQ(compiled.error, "") << c.what;
        EXPECT_EQ(compiled.order, c.order) << c.what;
        ASSERT_EQ(compiled.passes.size(), compiled.order.size()) << c.what;
        for (std::size_t i = 0; i < compiled.order.size(); ++i) {
            // The two arrays run in parallel, which lets a position found in one be used in the
            // other.
            EXPECT_EQ(compiled.passes[i].name, compiled.order[i]) << c.what;
        }
    }
}

TEST(EffectGraph, ADisabledPassOrdersNothing) {
    // The dependency on "Off" is dropped, so "A" finds its producer only when it names "W" itself.
    const auto through_disabled = [](std::vector<std::string> dependencies) {
        // W writes what A reads, and the disabled pass is the only possible link between them when
        // A names just "Off".
        return Compile({Composer("W", {Write(R::HiZPyramid)}), Disabled(Composer("Off", {}, {"W"})),
                        Composer("A", {Read(R::HiZPyramid)}, std::move(dependencies))});
    };
    // The error names the reader, not the writer or the disabled pass.
    EXPECT_EQ(through_disabled({"Off"}).error,
              "extension pass reads a graph resource without a producer dependency: A");
    const CompiledEffectGraph compiled = through_disabled({"Off", "W"});
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.order, (std::vector<std::string>{"W", "A"}));
}

TEST(EffectGraph, CompiledGraphCarriesLifetimesBarriersExportsAndGuides) {
    // Pass 0 writes the guides at NativeLighting; pass 1 reads the depth (imported with an initial
    // barrier) and a guide; pass 2 reads the guide again and writes an export.
    const CompiledEffectGraph compiled = Compile(
        {Composer("Outline", {Read(R::NormalGuide), Write(R::SmaaOutput)}, {"Guides", "Depth"}, Stage::Composition),
         Composer("Depth", {Read(R::SceneDepth), Read(R::NormalGuide), Read(R::SceneView)}, {"Guides"}),
         Pass("Guides", Stage::NativeLighting, Kind::AuxiliaryOutput, {Write(R::NormalGuide), Write(R::FogGuide)})},
        {R::SmaaOutput});
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(compiled.order, (std::vector<std::string>{"Guides", "Depth", "Outline"}));
    EXPECT_EQ(compiled.guide_mask, 0x01 | 0x10);
    // Counts declared uses rather than distinct resources: 2 for Outline, 3 for Depth and 2 for
    // Guides, with NormalGuide counted three times.
    EXPECT_EQ(compiled.DeclaredBindingCount(), 7u);
    EXPECT_EQ(compiled.portable.pass_count, 3u);

    // The fields are resource, first pass, last pass, reads and writes. NormalGuide is written at
    // 0 and read at 1 and 2, giving 0, 2, 2, 1. SmaaOutput is written at 2 and exported, so its
    // life ends at 3, the pass count, and the export supplies its one read.
    const std::vector<EffectResourceLifetime> lifetimes = {
        {R::NormalGuide, 0, 2, 2, 1}, {R::FogGuide, 0, 0, 0, 1},   {R::SceneDepth, 1, 1, 1, 0},
        {R::SceneView, 1, 1, 1, 0},   {R::SmaaOutput, 2, 3, 1, 1},
    };
    EXPECT_EQ(compiled.lifetimes, lifetimes);
    EXPECT_EQ(compiled.FindLifetime(R::SmaaOutput), lifetimes[4]);
    EXPECT_EQ(compiled.FindLifetime(R::HiZPyramid), std::nullopt);

    using A = EffectResourceAccess;
    // SceneView is imported too but gets no initial barrier, and the export of SmaaOutput adds
    // none after its single write.
    const std::vector<EffectResourceBarrier> barriers = {
        {R::SceneDepth, std::nullopt, 1, A::Write, A::Read},  // imported: initial barrier
        {R::NormalGuide, 0, 1, A::Write, A::Read},            // read after write
    };                                                        // read after read needs none
    EXPECT_EQ(compiled.barriers, barriers);

    const auto* depth = compiled.FindPass("Depth");
    ASSERT_NE(depth, nullptr);
    EXPECT_TRUE(depth->ReadsResource(R::SceneDepth));
    EXPECT_FALSE(depth->ReadsResource(R::SmaaOutput));
    EXPECT_FALSE(compiled.FindPass("Outline")->ReadsResource(R::SmaaOutput));  // written, not read
    EXPECT_EQ(compiled.FindPass("Missing"), nullptr);

    // The portable result is kept beside the translation.
    ASSERT_EQ(compiled.portable.lifetimes.size(), lifetimes.size());
    // Index 4 is SmaaOutput in the translated list as well, so both lists have to keep the same
    // order.
    EXPECT_EQ(compiled.portable.lifetimes[4].identity, BuildTavroEffectResourceIdentity(R::SmaaOutput));
    EXPECT_EQ(compiled.portable.exports,
              std::vector<ExtensionResourceIdentity>{BuildTavroEffectResourceIdentity(R::SmaaOutput)});
}

TEST(EffectGraph, GuideMaskCountsReadsAsWellAsWrites) {
    const CompiledEffectGraph compiled =
        Compile({Pass("Guides", Stage::NativeLighting, Kind::AuxiliaryOutput, {Write(R::DiffuseAlbedoGuide)}),
                 Pass("Watch", Stage::PostLighting, Kind::Observer, {Read(R::DiffuseAlbedoGuide)}, {"Guides"}),
                 Disabled(Pass("Off", Stage::NativeLighting, Kind::AuxiliaryOutput, {Write(R::GeometryGuide)}))});
    ASSERT_EQ(compiled.error, "");
    // The guide is written by one pass and read by another yet gives a single bit, since uses are
    // not summed. The disabled pass adds nothing for GeometryGuide.
    EXPECT_EQ(compiled.guide_mask, 0x40);
}

// ReadWrite also reads, so Refine needs Seed as a dependency to have a producer.
TEST(EffectGraph, ReadWriteAfterAProducerIsBarrieredAndCountedBothWays) {
    const CompiledEffectGraph compiled =
        Compile({Composer("Seed", {Write(R::HiZPyramid)}), Composer("Refine", {ReadWrite(R::HiZPyramid)}, {"Seed"})});
    ASSERT_EQ(compiled.error, "");
    using A = EffectResourceAccess;
    // One barrier carries the combined access; it is not split into one for the read and one for
    // the write.
    EXPECT_EQ(compiled.barriers, (std::vector<EffectResourceBarrier>{{R::HiZPyramid, 0, 1, A::Write, A::ReadWrite}}));
    // Seed adds one write and Refine one read and one write, which makes 1 read and 2 writes over
    // passes 0 to 1.
    EXPECT_EQ(compiled.FindLifetime(R::HiZPyramid), (EffectResourceLifetime{R::HiZPyramid, 0, 1, 1, 2}));
}

}  // namespace
