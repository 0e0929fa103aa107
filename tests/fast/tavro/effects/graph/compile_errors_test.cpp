/*
 * Checks the exact error text for broken graph declarations, along with close neighbours that must
 * compile. Each case holds a small closure that builds a graph and returns its error, and a single
 * test runs them and compares the text. Some cases go through the effect graph, which checks
 * passes by name, stage and kind and then hands them to the portable graph; others call the
 * portable graph directly with numeric ids. Messages that begin with "extension" come from the
 * portable graph, so they also show which layer refused the input. Several cases break more than
 * one rule and so fix the order in which the rules are checked.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fast/tavro/effects/effect_graph_test_support.h"
#include "fast/tavro/effects/portable/extension_resource_graph.h"

namespace {

using namespace effects_test;
namespace portable = Fast::Renderer;

using portable::ExtensionResourceAccess;
using portable::ExtensionResourceGraphInput;
using portable::ExtensionResourceIdentity;

// The two identities differ only in their second field. None of the fields is zero, because a zero
// field makes an identity invalid.
const ExtensionResourceIdentity kX{0x58, 1, 1};
const ExtensionResourceIdentity kY{0x58, 2, 1};

// Keeps just the error text, which is empty when the graph compiles.
std::string CompilePortable(ExtensionResourceGraphInput input) {
    return portable::CompileExtensionResourceGraph(input).error;
}

// Two passes over one graph-produced resource, the second given the dependencies shown.
ExtensionResourceGraphInput TwoPasses(std::vector<std::uint64_t> second_dependencies) {
    // The two flags after the identity say whether the graph produces the resource and whether it
    // needs an initial barrier from outside. The last list, empty here, holds the exports. Pass 1
    // writes and pass 2 reads, so the dependency list of pass 2 is the one thing the cases vary.
    return {{{kX, true, false}},
            {{1, "first", {}, {{kX, ExtensionResourceAccess::Write}}},
             {2, "second", std::move(second_dependencies), {{kX, ExtensionResourceAccess::Read}}}},
            {}};
}

// The graph is built inside the closure, when the case runs, and not while the table is being
// filled. The expected text is compared as a whole, including the pass name at its end.
struct ErrorCase {
    const char* what;
    std::function<std::string()> compile;
    std::string expected;
};

// Every message of the effect graph and of the portable graph, with the subtle cases; an empty expected
// text is a declaration that must compile.
const std::vector<ErrorCase>& Cases() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid. The rows are independent of each other; the comments inside group them by rule.
    static const std::vector<ErrorCase> cases = {
        // Stage.
        {"an observer past Scanout",
         [] { return Compile({Pass("Late", ExtensionStage{11}, Kind::Observer, {Read(R::SceneDepth)})}).error; },
         "effect pass has an invalid stage: Late"},
        {"a composer at the highest stage value",
         [] { return Compile({Composer("Late", {Write(R::HiZPyramid)}, {}, ExtensionStage{255})}).error; },
         "effect pass has an invalid stage: Late"},
        {"an auxiliary output past Scanout with a fallback",
         [] {
             // The fallback stage and the export are in order here, so the pass's own stage of 11
             // is what gets refused. A usable fallback does not make up for it.
             return Compile({WithFallback(
                                Pass("Late", ExtensionStage{11}, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                Stage::TargetEnd)},
                            {R::HiZPyramid})
                 .error;
         },
         "effect pass has an invalid stage: Late"},
        {"a disabled pass past Scanout",
         [] { return Compile({Disabled(Composer("Late", {}, {}, ExtensionStage{11}))}).error; }, ""},
        {"a composer at Scanout", [] { return Compile({Composer("Last", {}, {}, Stage::Scanout)}).error; }, ""},
        // Fallback stage.
        {"a fallback on a composer",
         [] { return Compile({WithFallback(Composer("Fb", {Write(R::HiZPyramid)}), Stage::TargetEnd)}).error; },
         "invalid auxiliary export fallback stage: Fb"},
        {"a fallback from below PreLighting",
         [] {
             // A fallback needs an auxiliary output whose own stage is PreLighting or later.
             // MidGeometry comes before that, so the pass is refused although the fallback stage
             // itself is acceptable.
             return Compile({WithFallback(Pass("Fb", Stage::MidGeometry, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::TargetEnd)},
                            {R::HiZPyramid})
                 .error;
         },
         "invalid auxiliary export fallback stage: Fb"},
        {"a fallback equal to the stage",
         [] {
             // The fallback has to be strictly later than the pass's own stage; an equal one is
             // refused.
             return Compile({WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::PreLighting)},
                            {R::HiZPyramid})
                 .error;
         },
         "invalid auxiliary export fallback stage: Fb"},
        {"a fallback at Scanout",
         [] {
             // Scanout is later than PreLighting and still not allowed as a fallback. TargetEnd
             // with the same pass is accepted in a case further down.
             return Compile({WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::Scanout)},
                            {R::HiZPyramid})
                 .error;
         },
         "invalid auxiliary export fallback stage: Fb"},
        // Uses.
        {"one resource read and written by two uses",
         [] {
             // Reading and writing one resource has to be declared as a single ReadWrite use. Two
             // uses of the same resource are refused even when their access differs.
             return Compile({Composer("Dup", {Read(R::SceneDepth), Write(R::SceneDepth)})}).error;
         },
         "duplicate resource declaration in effect pass Dup"},
        {"an observer that writes",
         [] { return Compile({Pass("Obs", Stage::PostLighting, Kind::Observer, {ReadWrite(R::HiZPyramid)})}).error; },
         "observer effect pass writes a resource: Obs"},
        {"guides written by an auxiliary output at NativeLighting",
         [] {
             // A case that must compile: several guides may be written by one auxiliary output as
             // long as it runs at NativeLighting. No export or reader is required.
             return Compile({Pass("Aux", Stage::NativeLighting, Kind::AuxiliaryOutput,
                                  {Write(R::NormalGuide), Write(R::DiffuseAlbedoGuide)})})
                 .error;
         },
         ""},
        {"a guide written by an auxiliary output at PreLighting",
         [] {
             // The same kind of pass and one of the same guides as in the case before; only the
             // stage differs, and that alone makes it fail.
             return Compile({Pass("Aux", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::NormalGuide)})}).error;
         },
         "PICA guide output must be written at NativeLighting: Aux"},
        {"a native resource written by an auxiliary output",
         [] {
             // An auxiliary output may create extension resources such as HiZPyramid, but not
             // overwrite what the frame itself owns, here the presentation target.
             return Compile({Pass("Aux", Stage::PostLighting, Kind::AuxiliaryOutput, {Write(R::PresentationTarget)})})
                 .error;
         },
         "auxiliary-output pass writes a native, semantic or presentation resource: Aux"},
        {"None written by an auxiliary output",
         [] { return Compile({Pass("Aux", Stage::PostLighting, Kind::AuxiliaryOutput, {Write(R::None)})}).error; },
         "auxiliary-output pass writes a native, semantic or presentation resource: Aux"},
        {"a value above None passes the declaration checks and is unknown to the portable graph",
         [] {
             // The value 45 gets past the effect graph's checks on what an auxiliary output may
             // write. It fails later, when the portable graph finds no declaration for it, hence
             // the "extension pass" wording.
             return Compile({Pass("Aux", Stage::PostLighting, Kind::AuxiliaryOutput, {Write(EffectResource{45})})})
                 .error;
         },
         "extension pass uses an undeclared resource: Aux"},
        // Kind rules.
        {"an auxiliary output that only reads",
         [] { return Compile({Pass("Aux", Stage::PostLighting, Kind::AuxiliaryOutput, {Read(R::SceneDepth)})}).error; },
         "auxiliary-output pass must write an extension resource: Aux"},
        {"a geometry provider at MidGeometry",
         [] {
             // The write is the right one for a geometry provider, so the stage is at fault. The
             // next two cases use EarlyGeometry and LateGeometry and are refused for their uses
             // instead.
             return Compile({Pass("Geo", Stage::MidGeometry, Kind::GeometryProvider, {Write(R::ExtensionGeometry)})})
                 .error;
         },
         "geometry provider has an invalid stage: Geo"},
        {"a geometry provider that only reads the geometry",
         [] {
             // Using the geometry resource is not enough; the access must include a write.
             return Compile({Pass("Geo", Stage::EarlyGeometry, Kind::GeometryProvider, {Read(R::ExtensionGeometry)})})
                 .error;
         },
         "geometry provider must write extension geometry: Geo"},
        {"a geometry provider that writes more than geometry",
         [] {
             // Writing the required geometry does not excuse a second, different output. The other
             // write comes first in the list, yet the message is about the extra resource and not
             // about missing geometry.
             return Compile({Pass("Geo", Stage::LateGeometry, Kind::GeometryProvider,
                                  {Write(R::HiZPyramid), Write(R::ExtensionGeometry)})})
                 .error;
         },
         "geometry provider writes a non-geometry resource: Geo"},
        {"a lighting contributor at PostLighting",
         [] {
             // The pass only reads, as a lighting contributor should, so its stage is the one rule
             // it breaks.
             return Compile({Pass("Lit", Stage::PostLighting, Kind::LightingContributor, {Read(R::SceneView)})}).error;
         },
         "lighting contributor must run at NativeLighting: Lit"},
        {"a lighting contributor that writes",
         [] {
             // The opposite of the case before: the stage is right, and the write is what gets
             // refused.
             return Compile({Pass("Lit", Stage::NativeLighting, Kind::LightingContributor, {Write(R::HiZPyramid)})})
                 .error;
         },
         "lighting contributor must not write a graph resource: Lit"},
        {"a world replacement at TargetBegin",
         [] { return Compile({Pass("World", Stage::TargetBegin, Kind::WorldReplacement, {})}).error; },
         "world replacement has an invalid stage: World"},
        {"a world replacement at PostComposition",
         [] { return Compile({Pass("World", Stage::PostComposition, Kind::WorldReplacement, {})}).error; },
         "world replacement has an invalid stage: World"},
        {"a composer at NativeLighting",
         [] { return Compile({Composer("Comp", {}, {}, Stage::NativeLighting)}).error; },
         "composer pass runs before the compositing domain: Comp"},
        {"a kind outside the six",
         [] { return Compile({Pass("Odd", Stage::PostLighting, ExtensionContractKind{9}, {})}).error; },
         "effect pass has an unknown contract kind: Odd"},
        // Fallback uses.
        {"a fallback pass that reads a graph-produced resource",
         [] {
             // Motion writes the vectors within this graph, so they do not count as an imported
             // input, which a fallback pass needs. The fallback pass also names no dependency on
             // Motion, but the fallback rule is the one that reports.
             return Compile({Composer("Motion", {Write(R::MotionVectors)}),
                             WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput,
                                               {Read(R::MotionVectors), Write(R::HiZPyramid)}),
                                          Stage::TargetEnd)},
                            {R::HiZPyramid})
                 .error;
         },
         "fallback pass requires imported inputs and auxiliary exports: Fb"},
        {"a fallback pass whose output is not exported",
         [] {
             // Without the export list the output of the fallback pass stays inside the graph, and
             // that is not allowed. The same pass compiles below once HiZPyramid is exported.
             return Compile({WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::TargetEnd)})
                 .error;
         },
         "fallback pass requires imported inputs and auxiliary exports: Fb"},
        {"a fallback pass whose exported output may not be deferred",
         [] {
             // Being exported is necessary but not sufficient: HiZPyramid may be written late by a
             // fallback, AmbientOcclusionOutput may not.
             return Compile({WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput,
                                               {Write(R::AmbientOcclusionOutput)}),
                                          Stage::TargetEnd)},
                            {R::AmbientOcclusionOutput})
                 .error;
         },
         "fallback pass requires imported inputs and auxiliary exports: Fb"},
        {"a fallback export read in the same frame",
         [] {
             // The reader runs at Scanout, after the fallback stage, and is refused all the same:
             // an enabled pass of the same graph must not read an export that may be deferred. The
             // message names the fallback pass and not the reader.
             return Compile({WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::TargetEnd),
                             Composer("Reader", {Read(R::HiZPyramid)}, {}, Stage::Scanout)},
                            {R::HiZPyramid})
                 .error;
         },
         "fallback export has a same-frame consumer: Fb"},
        {"a fallback export read only by a disabled pass",
         [] {
             // Differs from the case before in that the reader is disabled. Disabled passes do not
             // count as consumers, so this compiles.
             return Compile({WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::TargetEnd),
                             Disabled(Composer("Reader", {Read(R::HiZPyramid)}))},
                            {R::HiZPyramid})
                 .error;
         },
         ""},
        // Disabled passes and dependencies.
        {"a disabled pass that breaks every rule",
         [] {
             // Breaks many rules at once: an observer that writes, a resource listed twice, a
             // fallback on the wrong kind and at Scanout, a dependency on itself and one on an
             // unknown name. A disabled pass is left out before any of these are checked, so no
             // error may appear.
             return Compile({Disabled(
                                WithFallback(Pass("Broken", Stage::TargetBegin, Kind::Observer,
                                                  {Write(R::SceneDepth), Write(R::SceneDepth), Read(R::MotionVectors)},
                                                  {"Broken", "Nowhere"}),
                                             Stage::Scanout))})
                 .error;
         },
         ""},
        {"a dependency on a disabled pass is dropped",
         [] {
             // The name Off is known, although the pass is disabled and added after A, so the
             // dependency simply falls away. The next case shows that a name never added is an
             // error.
             return Compile({Composer("A", {}, {"Off"}), Disabled(Composer("Off", {}))}).error;
         },
         ""},
        {"a dependency on a name never added", [] { return Compile({Composer("A", {}, {"Nowhere"})}).error; },
         "missing effect dependency Nowhere"},
        {"a dependency at a later stage",
         [] {
             // LateGeometry comes after the PostLighting stage that Composer uses by default, so B
             // would run too late for A. The message gives the dependency first and the dependent
             // pass second.
             return Compile({Composer("A", {}, {"B"}), Composer("B", {}, {}, Stage::LateGeometry)}).error;
         },
         "effect dependency crosses stages B -> A"},
        {"a dependency whose fallback stage is later",
         [] {
             // The own stage of Fb, PreLighting, is early enough for A. The fallback stage
             // TargetEnd is not, and since the pass may run there, that stage decides.
             return Compile({Composer("A", {}, {"Fb"}),
                             WithFallback(Pass("Fb", Stage::PreLighting, Kind::AuxiliaryOutput, {Write(R::HiZPyramid)}),
                                          Stage::TargetEnd)},
                            {R::HiZPyramid})
                 .error;
         },
         "effect dependency crosses stages Fb -> A"},
        {"a pass that depends on itself", [] { return Compile({Composer("Self", {}, {"Self"})}).error; },
         "effect dependency cycle at Self"},
        {"a pass with a fallback that depends on itself",
         [] {
             // Without a fallback a dependency on itself is reported as a cycle. Here the pass may
             // run as late as TargetEnd but is needed at PreLighting, so the stage check refuses
             // it before the search for cycles.
             return Compile({WithFallback(Pass("Self", Stage::PreLighting, Kind::AuxiliaryOutput,
                                               {Write(R::HiZPyramid)}, {"Self"}),
                                          Stage::TargetEnd)},
                            {R::HiZPyramid})
                 .error;
         },
         "effect dependency crosses stages Self -> Self"},
        {"two passes of one stage that depend on each other",
         [] {
             // Both passes share one stage, so the stage check has nothing to object to and the
             // cycle search finds the loop. It names the pass that was added first.
             return Compile({Composer("First", {}, {"Second"}), Composer("Second", {}, {"First"})}).error;
         },
         "effect dependency cycle at First"},
        {"two passes of different stages that depend on each other",
         [] {
             // High may depend on Low, which has the earlier stage. The way back, Low depending on
             // the later High, crosses stages and is reported as such, so a loop over two stages
             // never shows up as a cycle.
             return Compile({Composer("High", {}, {"Low"}, Stage::Composition), Composer("Low", {}, {"High"})}).error;
         },
         "effect dependency crosses stages High -> Low"},
        // Portable rules reached through the effect graph.
        {"the first ReadWrite of a graph-produced resource",
         [] { return Compile({Composer("Accumulate", {ReadWrite(R::HiZPyramid)})}).error; },
         "extension pass reads a graph resource without a producer dependency: Accumulate"},
        {"a reader that does not depend on the writer",
         [] {
             // Being added later does not make the reader run after the writer. It would have to
             // name Writer among its dependencies.
             return Compile({Composer("Writer", {Write(R::HiZPyramid)}), Composer("Reader", {Read(R::HiZPyramid)})})
                 .error;
         },
         "extension pass reads a graph resource without a producer dependency: Reader"},
        {"two writers not ordered by a dependency",
         [] {
             // Two writers of one resource need an order, because otherwise the final content
             // would be undefined. The error names the second writer, the one lacking the
             // dependency.
             return Compile({Composer("One", {Write(R::SceneDepth)}), Composer("Two", {Write(R::SceneDepth)})}).error;
         },
         "extension resource has unordered writers: Two"},
        {"an export that no pass writes",
         [] { return Compile({Composer("Reader", {Read(R::SceneDepth)})}, {R::SceneDepth}).error; },
         "extension graph exports a resource without a producer"},
        {"an export whose only writer is disabled",
         [] { return Compile({Disabled(Composer("Writer", {Write(R::HiZPyramid)}))}, {R::HiZPyramid}).error; },
         "extension graph exports a resource without a producer"},
        // Portable rules on their own.
        {"a declaration with a zero field",
         [] {
             // The identity equals kX except for its third field, which is 0; one zero field is
             // enough to refuse it.
             return CompilePortable({{{{0x58, 1, 0}, false, false}}, {}, {}});
         },
         "extension resource declaration has an invalid identity"},
        {"one identity declared twice",
         [] {
             // The declarations differ in a flag, but the identity alone decides whether they are
             // duplicates.
             return CompilePortable({{{kX, false, false}, {kX, true, false}}, {}, {}});
         },
         "duplicate extension resource declaration"},
        {"a graph-produced resource with an initial barrier",
         [] {
             // Both flags are set. An initial barrier concerns a use outside the graph, which a
             // resource first produced inside it does not have.
             return CompilePortable({{{kX, true, true}}, {}, {}});
         },
         "graph-produced resource requests an external initial barrier"},
        {"a pass id of 0",
         [] {
             // The pass has a name and no uses, so the id is its only fault: 0 is not a valid pass
             // id.
             return CompilePortable({{}, {{0, "zero", {}, {}}}, {}});
         },
         "extension resource graph has an invalid or duplicate pass id"},
        {"one pass id twice",
         [] {
             // Names do not tell passes apart here. The names a and b differ, but the repeated id
             // 4 is refused.
             return CompilePortable({{}, {{4, "a", {}, {}}, {4, "b", {}, {}}}, {}});
         },
         "extension resource graph has an invalid or duplicate pass id"},
        {"an undeclared resource used by a pass without a name",
         [] {
             // kX is declared and kY is used. With an empty name the message ends in the pass id,
             // 7, so the pass can still be found.
             return CompilePortable({{{kX, false, false}}, {{7, "", {}, {{kY, ExtensionResourceAccess::Read}}}}, {}});
         },
         "extension pass uses an undeclared resource: 7"},
        {"an invalid identity used by a pass",
         [] {
             // A use with an empty identity gets no message of its own; it is treated like any
             // resource that was not declared. This pass has a name, so the message shows that
             // instead of the id.
             return CompilePortable({{}, {{3, "p", {}, {{{}, ExtensionResourceAccess::Read}}}}, {}});
         },
         "extension pass uses an undeclared resource: p"},
        {"one resource used twice by a pass",
         [] {
             // The portable graph checks for repeated uses itself, with its own wording, because
             // it can be called without the effect graph in front of it.
             return CompilePortable(
                 {{{kX, false, false}},
                  {{3, "p", {}, {{kX, ExtensionResourceAccess::Read}, {kX, ExtensionResourceAccess::Write}}}},
                  {}});
         },
         "duplicate resource use in extension pass: p"},
        {"a dependency on an unknown id", [] { return CompilePortable(TwoPasses({9})); },
         "extension pass has a missing, repeated or unordered dependency: second"},
        {"a dependency listed twice",
         [] {
             // Id 1 is the right producer, so listing it once would satisfy the reader; the
             // repetition is what gets refused.
             return CompilePortable(TwoPasses({1, 1}));
         },
         "extension pass has a missing, repeated or unordered dependency: second"},
        {"a dependency on a later pass",
         [] {
             auto input = TwoPasses({});
             // Pass 2 exists but stands after pass 1 in the list. Dependencies must point to
             // passes listed earlier, so the portable graph expects its input already in running
             // order and does not sort it.
             input.passes[0].dependencies = {2};
             return CompilePortable(input);
         },
         "extension pass has a missing, repeated or unordered dependency: first"},
        {"a dependency on the pass itself", [] { return CompilePortable(TwoPasses({2})); },
         "extension pass has a missing, repeated or unordered dependency: second"},
        {"an export that is not declared",
         [] {
             // The pass and its resource are in order; the export names kY, which has no
             // declaration.
             return CompilePortable(
                 {{{kX, false, false}}, {{1, "w", {}, {{kX, ExtensionResourceAccess::Write}}}}, {kY}});
         },
         "extension graph has an invalid or duplicate export"},
        {"an export with a zero field",
         [] {
             // The graph is empty apart from the export, so the message can only come from the
             // check of the export list.
             return CompilePortable({{}, {}, {{0, 0, 0}}});
         },
         "extension graph has an invalid or duplicate export"},
        {"one export twice",
         [] {
             // kX is declared and written, so exporting it once would be fine; the second mention
             // makes the list invalid.
             return CompilePortable(
                 {{{kX, false, false}}, {{1, "w", {}, {{kX, ExtensionResourceAccess::Write}}}}, {kX, kX}});
         },
         "extension graph has an invalid or duplicate export"},
        {"an export declared and never used",
         [] {
             // Passes the check of the export list, since kX is declared and named once, and then
             // fails because no pass writes it. Declaring a resource as graph-produced does not
             // provide a producer.
             return CompilePortable({{{kX, true, false}}, {}, {kX}});
         },
         "extension graph exports a resource without a producer"},
    };
    return cases;
}

TEST(EffectGraphCompileErrors, EachBrokenRuleGivesItsMessage) {
    for (const auto& c : Cases()) {
        // EXPECT lets the loop continue after a mismatch, so one run reports every failing row,
        // each with its description. For rows with an empty expected text the failure shows the
        // unwanted error.
        EXPECT_EQ(c.compile(), c.expected) << c.what;
    }
}

}  // namespace
