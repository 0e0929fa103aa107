/*
 * Tests how a plan for a geometry provider is built from a compiled effect graph, how it decides
 * whether the provider may run, and how a ledger counts those decisions. Small hand-made graphs
 * feed the plan builder, and one test uses the title's own graph. A valid plan then checks a table
 * of scene capabilities published for a frame, first for the inputs alone and then for an
 * invocation with its kind, stage and permission. The ledger takes its declared flag and stage
 * from a plan at Reset and adds up inspections and invocations until the next Reset.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/effects/scene/pica_scene_capability.h"
#include "fast/tavro/interop/passes/effect_geometry_provider_plan.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer::ExtensionContractKind;
using Fast::Renderer::ExtensionSceneCapabilityPublication;
using Fast::Renderer::ExtensionScenePublicationTableView;
using Fast::Renderer::ExtensionStage;
using Fast::Renderer3ds::PicaSceneCapability;
using Decision = EffectGeometryProviderDecision;
using Kind = EffectGeometryProviderInvocationKind;
using Outcome = EffectGeometryProviderExecutionOutcome;

constexpr const char* kPass = "grass";

EffectResourceUse Use(EffectResource resource, EffectResourceAccess access) { return {resource, access}; }

// Builds a graph with a single pass named kPass. The defaults describe a provider that can be
// planned, so each caller changes just the property it wants to test.
CompiledEffectGraph ProviderGraph(std::vector<EffectResourceUse> uses,
                                  ExtensionStage stage = ExtensionStage::LateGeometry, bool exported = true,
                                  ExtensionContractKind kind = ExtensionContractKind::GeometryProvider) {
    CompiledEffectGraph graph;
    CompiledEffectPass pass;
    pass.name = kPass;
    pass.stage = stage;
    pass.kind = kind;
    pass.uses = std::move(uses);
    // The pass is entered both by name in the order and as an entry in the passes, so the two
    // lists agree.
    graph.order.push_back(kPass);
    graph.passes.push_back(std::move(pass));
    // The export belongs to the graph and not to the pass, so a pass can write the geometry in a
    // graph that does not export it.
    if (exported) graph.exports.push_back(EffectResource::ExtensionGeometry);
    return graph;
}

// The usual use list: two reads, which decide the required capabilities, and the write that makes
// the pass a producer of extension geometry.
const std::vector<EffectResourceUse> kFrameAndView = {
    Use(EffectResource::SceneFrame, EffectResourceAccess::Read),
    Use(EffectResource::SceneView, EffectResourceAccess::Read),
    Use(EffectResource::ExtensionGeometry, EffectResourceAccess::Write)};

TEST(EffectGeometryProviderPlan, BuildsOnlyForAWellFormedExportedProvider) {
    // valid, produces and exports are separate expectations because a rejected plan can still
    // report that the pass produces or exports geometry. requirements is the number of
    // capabilities the plan demands.
    struct Case {
        const char* what;
        CompiledEffectGraph graph;
        const char* pass;
        bool valid;
        bool produces;
        bool exports;
        std::size_t requirements;
    };
    CompiledEffectGraph failed = ProviderGraph(kFrameAndView);
    // Any error text marks the graph as failed. The passes in it are otherwise well formed, so the
    // error alone causes the rejection.
    failed.error = "cycle";
    std::vector<EffectResourceUse> alsoWritesDepth = kFrameAndView;
    alsoWritesDepth.push_back(Use(EffectResource::SceneDepth, EffectResourceAccess::ReadWrite));
    // Reading the frame adds one requirement and reading the view adds two, hence 1, 2 and 3 in
    // the valid rows. Rejected rows have none. A wrong kind, an unknown pass name or a failed
    // graph also clears the produces and exports flags, while a missing export, a second written
    // image or a stage out of range leaves intact whatever flags still hold.
    const std::vector<Case> cases = {
        {"frame and view", ProviderGraph(kFrameAndView), kPass, true, true, true, 3},
        {"view only",
         ProviderGraph({Use(EffectResource::SceneView, EffectResourceAccess::Read),
                        Use(EffectResource::ExtensionGeometry, EffectResourceAccess::ReadWrite)}),
         kPass, true, true, true, 2},
        {"frame only",
         ProviderGraph({Use(EffectResource::SceneFrame, EffectResourceAccess::Read),
                        Use(EffectResource::ExtensionGeometry, EffectResourceAccess::Write)}),
         kPass, true, true, true, 1},
        {"writes another image", ProviderGraph(alsoWritesDepth), kPass, false, true, true, 0},
        {"not exported", ProviderGraph(kFrameAndView, ExtensionStage::LateGeometry, false), kPass, false, true, false,
         0},
        {"produces nothing", ProviderGraph({Use(EffectResource::SceneFrame, EffectResourceAccess::Read)}), kPass,
         false, false, true, 0},
        {"not a provider",
         ProviderGraph(kFrameAndView, ExtensionStage::LateGeometry, true, ExtensionContractKind::Observer), kPass,
         false, false, false, 0},
        {"unknown pass", ProviderGraph(kFrameAndView), "other", false, false, false, 0},
        {"failed graph", failed, kPass, false, false, false, 0},
        {"stage out of range", ProviderGraph(kFrameAndView, static_cast<ExtensionStage>(11)), kPass, false, true,
         true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EffectGeometryProviderPlan plan = BuildEffectGeometryProviderPlan(c.graph, c.pass);
        EXPECT_EQ(plan.Valid(), c.valid);
        EXPECT_EQ(plan.ProducesExtensionGeometry(), c.produces);
        EXPECT_EQ(plan.ExportsExtensionGeometry(), c.exports);
        EXPECT_EQ(plan.Authorization().Requirements().size(), c.requirements);
        // A rejected plan falls back to LateGeometry whatever stage the pass named, as in the row
        // with stage 11. Its stage therefore means nothing until Valid has been checked, and its
        // inputs resolve to NotDeclared.
        if (!c.valid) {
            EXPECT_EQ(plan.Stage(), ExtensionStage::LateGeometry);
            EXPECT_EQ(plan.ResolveInputs({}), Decision::NotDeclared);
        }
    }
}

TEST(EffectGeometryProviderPlan, RequiresFollowsTheReadsBelow64) {
    const EffectGeometryProviderPlan plan = BuildEffectGeometryProviderPlan(
        ProviderGraph({Use(EffectResource::SceneView, EffectResourceAccess::Read),
                       Use(EffectResource::ContactShadows, EffectResourceAccess::Read),
                       Use(static_cast<EffectResource>(70), EffectResourceAccess::Read),
                       Use(EffectResource::ExtensionGeometry, EffectResourceAccess::Write)}),
        kPass);
    // A read of resource 70 does not make the plan invalid; it is merely not reported by Requires.
    EXPECT_TRUE(plan.Valid());
    EXPECT_TRUE(plan.Requires(EffectResource::SceneView));
    EXPECT_TRUE(plan.Requires(EffectResource::ContactShadows));
    EXPECT_FALSE(plan.Requires(EffectResource::SceneFrame));
    // Written, not read.
    EXPECT_FALSE(plan.Requires(EffectResource::ExtensionGeometry));
    EXPECT_FALSE(plan.Requires(static_cast<EffectResource>(70)));
    // 64 is the first value outside the range that Requires can answer for. It was not declared at
    // all, while 70 was declared and still gives false.
    EXPECT_FALSE(plan.Requires(static_cast<EffectResource>(64)));
}

// The grass of the title's own graph is a valid provider at the late-geometry boundary.
TEST(EffectGeometryProviderPlan, TheTitlesGrassIsPlanned) {
    // The grass option is the only one set. The default options used further down yield a graph in
    // which the same pass name gives no valid plan.
    const CompiledEffectGraph graph = BuildPicaExtensionGraph({.interactive_grass = true});
    ASSERT_TRUE(graph.error.empty());
    const EffectGeometryProviderPlan plan =
        BuildEffectGeometryProviderPlan(graph, PicaExtensionPassName(PicaExtensionPass::InteractiveGrass));
    EXPECT_TRUE(plan.Valid());
    EXPECT_EQ(plan.Stage(), ExtensionStage::LateGeometry);
    // Three requirements, the same number as for a provider that reads both the frame and the
    // view.
    EXPECT_EQ(plan.Authorization().Requirements().size(), 3u);

    const CompiledEffectGraph without = BuildPicaExtensionGraph({});
    EXPECT_FALSE(
        BuildEffectGeometryProviderPlan(without, PicaExtensionPassName(PicaExtensionPass::InteractiveGrass)).Valid());
}

// Publications of the three scene capabilities for frame 7, each optionally missing or mis-versioned.
struct Publications {
    // A negative value publishes the capability with null data; zero or more publishes it with a
    // valid pointer. So {.stream = -1} takes away the draw stream alone.
    int stream = 0, view = 0, camera = 0;
    std::array<ExtensionSceneCapabilityPublication, 3> entries{};

    // The frame argument changes only the table's frame, since the entries are always published
    // for frame 7. Table(8) therefore gives entries that disagree with their table. The table is
    // built over the member array, so keep this object alive while using it; another call rewrites
    // the same array.
    ExtensionScenePublicationTableView Table(std::uint64_t frame = 7) {
        const auto entry = [&](PicaSceneCapability capability, int data, int versionOffset) {
            // The offset is added to the current schema version: 0 gives a match, and 1 gives a
            // version one higher than the expected one.
            const std::uint32_t schema =
                Fast::Renderer3ds::PicaSceneCapabilitySchemaVersion(capability) + static_cast<std::uint32_t>(versionOffset);
            // The object's own address serves as a non-null data pointer.
            return Fast::Renderer3ds::BuildPicaSceneCapabilityPublication(capability, data < 0 ? nullptr : this,
                                                                         schema, 1, 7);
        };
        entries = {entry(PicaSceneCapability::ResolvedDrawStream, stream, streamVersion),
                   entry(PicaSceneCapability::SemanticSceneView, view, viewVersion),
                   entry(PicaSceneCapability::PerspectiveCamera, camera, 0)};
        return ExtensionScenePublicationTableView(frame, entries);
    }
    // Offsets from the current schema version for the draw stream and the view. The camera entry
    // is always published with the current version.
    int streamVersion = 0, viewVersion = 0;
};

TEST(EffectGeometryProviderPlan, ResolvesInputsAndInvocations) {
    // The two plans differ only in stage, so a different decision for the same request comes from
    // the stage.
    const EffectGeometryProviderPlan late = BuildEffectGeometryProviderPlan(ProviderGraph(kFrameAndView), kPass);
    const EffectGeometryProviderPlan mid =
        BuildEffectGeometryProviderPlan(ProviderGraph(kFrameAndView, ExtensionStage::MidGeometry), kPass);
    ASSERT_TRUE(late.Valid());
    ASSERT_TRUE(mid.Valid());

    // inputs is the expected answer from the publications alone; invocation is the answer once
    // kind, stage and permission are considered as well.
    struct Case {
        const char* what;
        const EffectGeometryProviderPlan* plan;
        Publications publications;
        std::uint64_t frame;
        Kind kind;
        ExtensionStage stage;
        bool permitted;
        Decision inputs;
        Decision invocation;
    };
    const auto L = ExtensionStage::LateGeometry;
    const auto M = ExtensionStage::MidGeometry;
    // Where the inputs fail, the invocation returns the same decision. Where they pass, it can
    // still be refused: a fallback is accepted for the late plan but rejected for the mid plan,
    // even though the stage matches. The row that is both a mid-geometry fallback and not
    // permitted expects FallbackRejected, which fixes the order of those two checks. A null draw
    // stream has its own decision, separate from that for a null camera.
    const std::vector<Case> cases = {
        {"all published", &late, {}, 7, Kind::DeclaredBoundary, L, true, Decision::Authorized, Decision::Authorized},
        {"fallback at late geometry", &late, {}, 7, Kind::Fallback, L, true, Decision::Authorized,
         Decision::Authorized},
        {"fallback of a mid-geometry provider", &mid, {}, 7, Kind::Fallback, M, true, Decision::Authorized,
         Decision::FallbackRejected},
        {"fallback refused and not permitted", &mid, {}, 7, Kind::Fallback, M, false, Decision::Authorized,
         Decision::FallbackRejected},
        {"other stage", &late, {}, 7, Kind::DeclaredBoundary, M, true, Decision::Authorized, Decision::StageMismatch},
        {"not permitted", &late, {}, 7, Kind::DeclaredBoundary, L, false, Decision::Authorized,
         Decision::InvocationNotPermitted},
        {"no draw stream", &late, {.stream = -1}, 7, Kind::DeclaredBoundary, L, true,
         Decision::PrimaryCapabilityMissing, Decision::PrimaryCapabilityMissing},
        {"no camera", &late, {.camera = -1}, 7, Kind::DeclaredBoundary, L, true, Decision::CapabilityMissing,
         Decision::CapabilityMissing},
        {"view of another version", &late, {.viewVersion = 1}, 7, Kind::DeclaredBoundary, L, true,
         Decision::CapabilityMismatch, Decision::CapabilityMismatch},
        {"table of another frame", &late, {}, 8, Kind::DeclaredBoundary, L, true, Decision::PublicationInvalid,
         Decision::PublicationInvalid},
    };
    // Each case is copied because Table is not const: it fills the entries of the Publications it
    // is called on.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        const ExtensionScenePublicationTableView table = c.publications.Table(c.frame);
        EXPECT_EQ(c.plan->ResolveInputs(table), c.inputs);
        EXPECT_EQ(c.plan->ResolveInvocation({c.kind, c.stage, table, c.permitted}), c.invocation);
    }
    Publications all;
    // With every capability published and the invocation permitted, a default-constructed plan
    // still answers NotDeclared.
    EXPECT_EQ(EffectGeometryProviderPlan{}.ResolveInvocation({Kind::DeclaredBoundary, L, all.Table(), true}),
              Decision::NotDeclared);
}

TEST(EffectGeometryProviderExecutionLedger, CountsInspectionsAndInvocations) {
    const EffectGeometryProviderPlan mid =
        BuildEffectGeometryProviderPlan(ProviderGraph(kFrameAndView, ExtensionStage::MidGeometry), kPass);
    EffectGeometryProviderExecutionLedger ledger;
    // Reset takes the declared flag and the stage from the plan, so the summary describes the
    // provider before anything has been recorded.
    ledger.Reset(mid);
    EffectGeometryProviderExecutionSummary s = ledger.Summary();
    EXPECT_TRUE(s.declared);
    EXPECT_EQ(s.stage, ExtensionStage::MidGeometry);

    // The flag tells whether a source was published, but it counts only together with an
    // authorized decision. Three of the five calls pass true, yet sourcesPublished ends at 1.
    ledger.RecordSourceInspection(Decision::Authorized, false);
    ledger.RecordSourceInspection(Decision::Authorized, true);
    ledger.RecordSourceInspection(Decision::CapabilityMissing, true);
    ledger.RecordSourceInspection(Decision::InvocationNotPermitted, false);
    ledger.RecordSourceInspection(Decision::FallbackRejected, true);
    s = ledger.Summary();
    EXPECT_EQ(s.sourceInspections, 5u);
    EXPECT_EQ(s.sourcesPublished, 1u);
    EXPECT_EQ(s.inputUnavailable, 2u);
    // The three result counters add up to 1 + 2 + 1 = 4 for five inspections, so don't expect them
    // to sum to sourceInspections.
    EXPECT_EQ(s.scheduleRejected, 1u);

    // Resetting with an empty plan clears the counts as well as the declaration. The invocation
    // totals below therefore start from zero, although scheduleRejected and inputUnavailable are
    // also raised by inspections.
    ledger.Reset(EffectGeometryProviderPlan{});
    s = ledger.Summary();
    EXPECT_FALSE(s.declared);
    EXPECT_EQ(s.stage, ExtensionStage::LateGeometry);
    EXPECT_EQ(s.sourceInspections, 0u);

    struct Step {
        Kind kind;
        Decision decision;
        Outcome outcome;
    };
    // The first four steps cover each named outcome once with an authorized decision. The fifth
    // casts 4, which is none of those outcomes, and the last two are refused.
    const std::vector<Step> steps = {
        {Kind::DeclaredBoundary, Decision::Authorized, Outcome::Executed},
        {Kind::DeclaredBoundary, Decision::Authorized, Outcome::Reused},
        {Kind::Fallback, Decision::Authorized, Outcome::Skipped},
        {Kind::Fallback, Decision::Authorized, Outcome::Failed},
        {Kind::DeclaredBoundary, Decision::Authorized, static_cast<Outcome>(4)},
        // A refused invocation is skipped whatever outcome the caller passes.
        {Kind::DeclaredBoundary, Decision::StageMismatch, Outcome::Executed},
        {Kind::Fallback, Decision::PublicationInvalid, Outcome::Failed},
    };
    for (const Step& step : steps) ledger.RecordInvocation(step.kind, step.decision, step.outcome);
    s = ledger.Summary();
    // Invocations are counted by kind even when refused: steps 1, 2, 5 and 6 are at the declared
    // boundary, and steps 3, 4 and 7 are fallbacks, 4 + 3 = 7.
    EXPECT_EQ(s.declaredBoundaryInvocations, 4u);
    EXPECT_EQ(s.fallbackInvocations, 3u);
    EXPECT_EQ(s.executed, 1u);
    EXPECT_EQ(s.reused, 1u);
    // One authorized skip plus the two refused steps makes 3. The outcome counters sum to 1 + 1 +
    // 3 + 1 = 6 for seven invocations, because the unknown outcome 4 is added to none of them.
    EXPECT_EQ(s.skipped, 3u);
    EXPECT_EQ(s.failed, 1u);
    // The two refused steps also raise one reason counter each, in addition to being counted as
    // skipped.
    EXPECT_EQ(s.scheduleRejected, 1u);
    EXPECT_EQ(s.inputUnavailable, 1u);
}

}  // namespace
