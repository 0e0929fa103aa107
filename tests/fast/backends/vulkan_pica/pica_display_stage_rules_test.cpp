/*
 * Checks the small decision rules of the display stages by feeding them plain records, flags and
 * resource tables and comparing the answers, with no device involved. The rules turn a stage's
 * record into an outcome, choose the picture that is shown, derive the scanout facts from that
 * choice, and decide which colour image a stage reads. Most tests walk a table of cases in which
 * neighbouring rows differ by few fields, so a failure points at the field that decides. No state
 * passes from one test to another, but some tests change one input step by step, and there the
 * order of the statements matters.
 */
#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

namespace {

using namespace Fast::Renderer3ds;
using Fast::Tavro::DisplayEffectExecutionOutcome;
using Fast::Tavro::DisplayEffectResourceTable;
using Fast::Tavro::EffectResource;
using Fast::Tavro::SceneColorEncoding;
using O = DisplayEffectExecutionOutcome;

// Covers the four flags that the outcome table varies; the placeholder and composite flags keep
// their defaults until a test sets them on the returned record.
PicaDisplayStageRecord Record(bool attempted, bool bound, bool reused, bool reusableUnneeded = false) {
    PicaDisplayStageRecord record;
    record.attempted = attempted;
    record.bound = bound;
    record.reused = reused;
    record.reusableUnneeded = reusableUnneeded;
    return record;
}

TEST(PicaDisplayStageRules, OutcomeFollowsTheRecord) {
    struct Case {
        PicaDisplayStageRecord record;
        O expected;
    };
    // The last row differs from the Failed row only in its fourth flag: an attempt without output
    // counts as Reused once the result is marked reusable and unneeded. Likewise, a bound output
    // alone does not mean Executed, since the second row is bound but reused.
    const Case cases[] = {
        {Record(true, true, false), O::Executed},
        {Record(false, true, true), O::Reused},  // a second transfer to the same output
        {Record(false, false, false, true), O::Reused},
        {Record(true, false, false), O::Failed},  // attempted without output
        {Record(false, false, false), O::Skipped},  // not attempted: what every stage reports today
        {Record(true, false, false, true), O::Reused},
    };
    for (const Case& c : cases) EXPECT_EQ(PicaDisplayStageOutcome(c.record), c.expected);
    // A cleared stand-in is bound for the later stages but is no result of the stage.
    PicaDisplayStageRecord cleared = Record(true, true, false);
    // The same record without this flag is the first row of the table, which gives Executed, so
    // the placeholder flag overrides attempted and bound.
    cleared.placeholder = true;
    EXPECT_EQ(PicaDisplayStageOutcome(cleared), O::Skipped);
}

TEST(PicaDisplayStageRules, GuidesAndOutlineOutcomes) {
    // Fields left out of the braces keep their defaults, so each call names just the facts it
    // relies on. With a target present, incomplete guides mean Failed with or without the copy
    // path; complete guides give Fused, and turn into Reused off the copy path once the graph has
    // run.
    EXPECT_EQ(PicaDisplayGuidesOutcome({.copyPath = true, .targetPresent = true, .guidesComplete = true}), O::Fused);
    EXPECT_EQ(PicaDisplayGuidesOutcome({.copyPath = true, .targetPresent = true}), O::Failed);
    EXPECT_EQ(PicaDisplayGuidesOutcome({.targetPresent = true, .guidesComplete = true}), O::Fused);
    EXPECT_EQ(PicaDisplayGuidesOutcome({.targetPresent = true, .guidesComplete = true, .graphHasRun = true}),
              O::Reused);
    EXPECT_EQ(PicaDisplayGuidesOutcome({.targetPresent = true}), O::Failed);
    EXPECT_EQ(PicaDisplayGuidesOutcome({}), O::Skipped);

    struct Case {
        PicaDisplayOutlineInput input;
        O expected;
    };
    // The rows also fix precedence. A missing target gives Skipped even when the composite ran,
    // and incomplete guides give Failed under the same condition. An outline applied by the
    // scanout is Skipped on the copy path but Fused off it.
    const Case cases[] = {
        {{.guidesComplete = true, .compositeRanHere = true}, O::Skipped},  // no target
        {{.targetPresent = true, .compositeRanHere = true}, O::Failed},
        {{.copyPath = true, .targetPresent = true, .guidesComplete = true, .compositeRanHere = true}, O::Fused},
        {{.copyPath = true, .targetPresent = true, .guidesComplete = true, .scanoutAppliesOutline = true},
         O::Skipped},
        {{.targetPresent = true, .guidesComplete = true, .pictureIsEarlierSmaaWithComposite = true}, O::Reused},
        {{.targetPresent = true, .guidesComplete = true, .compositeRanHere = true}, O::Fused},
        {{.targetPresent = true, .guidesComplete = true, .scanoutAppliesOutline = true}, O::Fused},
        {{.targetPresent = true, .guidesComplete = true}, O::Skipped},
    };
    for (const Case& c : cases) EXPECT_EQ(PicaDisplayOutlineOutcome(c.input), c.expected);
}

TEST(PicaDisplayStageRules, PictureSourceTakesTheLatestStageAndItsCompositeFlag) {
    PicaDisplayStageRecord composedSmaa = Record(false, true, true);
    composedSmaa.compositeWasSource = true;
    PicaDisplayStageRecord plainUpscale = Record(true, true, false);
    PicaDisplayStageRecord composedTaa = Record(true, true, false);
    composedTaa.compositeWasSource = true;
    // A const object without an initializer compiles only if its type supplies the starting values
    // itself, so a new record member without a default could break this line.
    const PicaDisplayStageRecord none;

    struct Case {
        PicaPictureSourceInput input;
        PicaPictureSource source;
        bool compositeWasSource;
    };
    // Reading down the rows gives the priority: SMAA, then the upscaler, then temporal AA, then
    // the plain colour. The composite flag comes from the winning record, so the second row yields
    // false although the input's own flag is true. That last flag counts only when no stage is
    // bound, as in the two final rows.
    const Case cases[] = {
        {{composedSmaa, plainUpscale, composedTaa, false}, PicaPictureSource::Smaa, true},
        {{none, plainUpscale, composedTaa, true}, PicaPictureSource::Upscaler, false},
        {{none, none, composedTaa, false}, PicaPictureSource::TemporalAa, true},
        {{none, none, none, true}, PicaPictureSource::PlainColor, true},
        {{none, none, none, false}, PicaPictureSource::PlainColor, false},
    };
    for (const Case& c : cases) {
        const PicaPictureSourceDecision decision = PicaDisplayPictureSource(c.input);
        EXPECT_EQ(decision.source, c.source);
        EXPECT_EQ(decision.compositeWasSource, c.compositeWasSource);
    }
    // The SMAA record was built as reused and not attempted, which is what marks its picture as
    // coming from an earlier invocation.
    EXPECT_TRUE(PicaDisplayPictureSource({composedSmaa, none, none, false}).fromEarlierInvocation);
}

TEST(PicaDisplayStageRules, ScanoutFactsFollowThePicture) {
    // One input is carried through the whole test and every block builds on the fields set before
    // it, so moving a block changes what it checks.
    PicaScanoutFactsInput input;
    input.fxaaFrame = true;
    PicaScanoutFacts facts = PicaDisplayScanoutFacts(input);
    EXPECT_EQ(facts.scanoutAntiAliasing, 1u);
    EXPECT_EQ(facts.transferAntiAliasing, 1u);
    EXPECT_FALSE(facts.temporallyResolved);

    // The FXAA flag from the first block is still set, yet the scanout value falls from 1 to 0 and
    // the transfer value rises from 1 to 2: SMAA takes precedence.
    input.smaaEnabled = true;
    input.picture = {PicaPictureSource::Smaa, true, true};
    input.ambientOcclusionBound = true;
    input.guideStateMask = 4;
    facts = PicaDisplayScanoutFacts(input);
    EXPECT_EQ(facts.scanoutAntiAliasing, 0u);
    EXPECT_EQ(facts.transferAntiAliasing, 2u);
    EXPECT_TRUE(facts.compositeWasSource);
    // The earlier SMAA picture carries its composite: the ambient occlusion is already in it.
    EXPECT_FALSE(facts.recordAmbientComposite);
    // Running the composite in this invocation brings the ambient composite back, even though the
    // picture still says that it came from an earlier one.
    input.compositeRanHere = true;
    EXPECT_TRUE(PicaDisplayScanoutFacts(input).recordAmbientComposite);
    // Ambient occlusion stays bound and the composite still counts as run, so a zero guide mask is
    // enough by itself to suppress the recording.
    input.guideStateMask = 0;
    EXPECT_FALSE(PicaDisplayScanoutFacts(input).recordAmbientComposite);

    input.temporalUpscalerBound = true;
    EXPECT_TRUE(PicaDisplayScanoutFacts(input).temporallyResolved);
    // Cleared first so that the next check rests on temporal AA alone; either flag is sufficient.
    input.temporalUpscalerBound = false;
    input.temporalAaBound = true;
    EXPECT_TRUE(PicaDisplayScanoutFacts(input).temporallyResolved);
}

TEST(PicaDisplayStageRules, CopyBoundaryNeedsEveryEnabledStage) {
    // An empty list counts as resolved, since no stage in it is enabled and pending.
    EXPECT_TRUE(PicaCopyBoundaryResolved({}));
    // The first value of each pair is whether the stage is enabled, the second whether it is
    // resolved. The disabled, unresolved middle entry does not hold the boundary back, while an
    // enabled one in the next array does.
    const std::array<PicaBoundaryStage, 3> resolved{{{true, true}, {false, false}, {true, true}}};
    EXPECT_TRUE(PicaCopyBoundaryResolved(resolved));
    const std::array<PicaBoundaryStage, 2> unresolved{{{true, true}, {true, false}}};
    EXPECT_FALSE(PicaCopyBoundaryResolved(unresolved));
}

TEST(PicaDisplayStageRules, UpscalerFallbackColour) {
    DisplayEffectResourceTable table;
    // Has to come before the bindings below: with neither the requested read nor the display
    // colour in the table there is nothing to fall back to, and the result is null.
    EXPECT_EQ(PicaUpscalerFallbackColor(table, false, EffectResource::SceneCompositeOutput), nullptr);
    // The image handles are arbitrary distinct numbers, 1 for the display colour and 3 for the
    // composite, and the checks below tell the two apart by them.
    ASSERT_TRUE(table.BindImage(EffectResource::DisplayColor, 1, 2, 400, 240, 37, 1, SceneColorEncoding::Srgb));
    ASSERT_TRUE(table.BindImage(EffectResource::SceneCompositeOutput, 3, 4, 800, 480, 97, 1,
                                SceneColorEncoding::Linear));
    const auto* composite = PicaUpscalerFallbackColor(table, false, EffectResource::SceneCompositeOutput);
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->image, 3u);
    // With the UI overlay the picture with the UI is shown.
    EXPECT_EQ(PicaUpscalerFallbackColor(table, true, EffectResource::SceneCompositeOutput)->image, 1u);
    // A read that is not bound, or no read, falls back to the display colour.
    EXPECT_EQ(PicaUpscalerFallbackColor(table, false, EffectResource::SmaaOutput)->image, 1u);
    EXPECT_EQ(PicaUpscalerFallbackColor(table, false, EffectResource::None)->image, 1u);
}

TEST(PicaDisplayStageRules, AnEarlierTransientResultSurvivesUnlessMotionVectorsShareItsSlot) {
    struct Case {
        const char* what;
        bool motionRanHere;
        PicaTransientAliasSlots slots;
        bool survives;
    };
    // Slots are listed as output, motion vectors, reactive mask. In the second row all three are
    // 255, so the output equals the motion slot numerically and still survives: having no slot
    // must be recognised before slots are compared. The first row shares slot 2 but survives
    // because motion did not run.
    const Case cases[] = {
        {"motion did not run", false, {2, 2, 3}, true},
        {"output without a slot", true, {255, 255, 255}, true},
        {"own slot", true, {4, 2, 3}, true},
        {"shares the motion-vector slot", true, {2, 2, 3}, false},
        {"shares the reactive-mask slot", true, {3, 2, 3}, false},
        {"motion has no binding", true, {2, 255, 255}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PicaTransientOutputSurvives(c.motionRanHere, c.slots), c.survives);
    }
}

TEST(PicaDisplayStageRules, StageColorReadMustBeADeclaredImage) {
    using Fast::Tavro::EffectResourceAccess;
    using Fast::Tavro::EffectResourceUse;
    DisplayEffectResourceTable table;
    ASSERT_TRUE(table.BindImage(EffectResource::DisplayColor, 1, 2, 400, 240, 37, 1, SceneColorEncoding::Srgb));
    ASSERT_TRUE(table.BindImage(EffectResource::AmbientOcclusionOutput, 5, 6, 400, 240, 100, 1, SceneColorEncoding{}));
    // The colour is deliberately not the first entry. Taking the first read would return image 5,
    // while the check below expects 1.
    const std::array<EffectResourceUse, 2> withColor{{{EffectResource::AmbientOcclusionOutput, EffectResourceAccess::Read},
                                                      {EffectResource::DisplayColor, EffectResourceAccess::Read}}};
    // The display colour remains bound in the table, so the refusal below is caused by the missing
    // declaration and not by a missing image.
    const std::array<EffectResourceUse, 1> withoutColor{{{EffectResource::AmbientOcclusionOutput,
                                                          EffectResourceAccess::Read}}};
    const auto reads = table.ResolveReads(withColor);
    EXPECT_EQ(PicaStageColorRead(reads, withColor, "no colour").image, 1u);
    // Caught by hand so that the message can be compared too; the text passed in by the caller
    // must come back unchanged as the exception's text. Without a throw, ADD_FAILURE makes the
    // test fail.
    try {
        PicaStageColorRead(table.ResolveReads(withoutColor), withoutColor, "composite pass has no declared color input");
        ADD_FAILURE() << "a plan without the colour read is refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "composite pass has no declared color input");
    }
    // Optional reads: absent when undeclared, the image when declared.
    EXPECT_EQ(PicaStageDeclaredImageRead(reads, EffectResource::NormalGuide), nullptr);
    ASSERT_NE(PicaStageDeclaredImageRead(reads, EffectResource::AmbientOcclusionOutput), nullptr);
    EXPECT_EQ(PicaStageDeclaredImageRead(reads, EffectResource::AmbientOcclusionOutput)->image, 5u);
}

TEST(PicaDisplayStageRules, GiFallbackLineOnTheFirstAndEveryThreeHundredth) {
    // Has one slot more than the three prints expected, so a surplus print raises the count to 4
    // and fails the check instead of going unnoticed.
    std::array<std::uint64_t, 4> printed{};
    std::size_t count = 0;
    for (std::uint64_t before = 0; before < 700; ++before) {
        // The argument is the number of earlier fallbacks, so the stored value is the ordinal of
        // the current one. Over 0 to 699 the rule fires at 0, 300 and 600, which are the 1st,
        // 301st and 601st.
        if (PicaGiFallbackPrints(before) && count < printed.size()) printed[count++] = before + 1;
    }
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(printed[0], 1u);
    EXPECT_EQ(printed[1], 301u);
    EXPECT_EQ(printed[2], 601u);
}

}  // namespace
