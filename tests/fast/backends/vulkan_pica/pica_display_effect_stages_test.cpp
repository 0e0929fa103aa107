/*
 * Tests the functions that decide whether a display effect stage runs, reuses a result of this
 * frame or is skipped; no GPU is involved. Most tests take an input under which the stage would
 * act, change one condition per table row and compare the decision. The decisions depend on each
 * other through the frame records: motion vectors and the scene composite are made for the stages
 * that read them, SMAA waits for a composite when there are effects to apply, and the upscalers
 * look at motion vectors and at earlier results. The last test covers how an upscaler that could
 * not run is reported.
 */
#include <gtest/gtest.h>

#include "fast/backends/vulkan_pica/pica_scene_composite_stage.h"
#include "fast/backends/vulkan_pica/pica_smaa_stage.h"
#include "fast/backends/vulkan_pica/pica_upscaler_stages.h"
#include "fast/backends/vulkan_pica/pica_upscaler_withdrawal.h"
#include "fast/backends/vulkan_pica/pica_temporal_stages.h"
#include "fast/backends/vulkan_pica/pica_working_color_stage.h"
#include "fast/tavro/settings/global_illumination_settings.h"
#include "fast/tavro/settings/reflection_settings.h"

namespace {

using namespace Fast::Renderer3ds;
using Fast::Tavro::SceneSurfaceKey;
using Action = PicaStageAction;

constexpr std::uint64_t kNamespace = 1;
constexpr std::uint32_t kColor = 0x18000000;

// The kind is a parameter so that a case can hold a record made for the other path: 8 is the kind
// of the normal path and 15 that of the copy path, as the key checks at the end of the next test
// show.
DisplayEffectFrameResults::WorkingColor ProducedWorkingColor(std::uint8_t kind) {
    DisplayEffectFrameResults::WorkingColor record;
    record.producedThisFrame = true;
    record.surface = {{kNamespace, kColor, kind}, true};
    return record;
}

TEST(PicaWorkingColorStage, ReusesOnlyThisFramesResultOfTheSameSurfaceWhileItsImageHoldsIt) {
    // Everything the stage needs is set here except outputSurvives, which is left at its default
    // of true. With a matching record this input gives Reuse.
    PicaWorkingColorStageInput base;
    base.enabled = true;
    base.targetPresent = true;
    base.nameSpace = kNamespace;
    base.colorAddress = kColor;
    base.passHasOutput = true;
    struct Case {
        const char* what;
        DisplayEffectFrameResults::WorkingColor record;
        PicaWorkingColorStageInput input;
        Action expected;
    };
    const auto with = [&](auto change) {
        PicaWorkingColorStageInput input = base;
        change(input);
        return input;
    };
    // These two records each break one half of the condition: one keeps a valid key but was not
    // produced in this frame, the other was produced but its key is no longer valid. Neither may
    // be reused.
    DisplayEffectFrameResults::WorkingColor lastFrame = ProducedWorkingColor(kWorkingColorSurfaceKind);
    lastFrame.producedThisFrame = false;
    DisplayEffectFrameResults::WorkingColor invalid = ProducedWorkingColor(kWorkingColorSurfaceKind);
    invalid.surface.valid = false;
    // Being disabled or having no target gives Skip even though a matching record exists. Every
    // other mismatch gives Run, because this stage can always make its result again: a record of
    // kind 8, for instance, does not serve the copy path, which looks for kind 15.
    const Case cases[] = {
        {"produced for this surface", ProducedWorkingColor(8), base, Action::Reuse},
        {"disabled", ProducedWorkingColor(8), with([](auto& i) { i.enabled = false; }), Action::Skip},
        {"no target", {}, with([](auto& i) { i.targetPresent = false; }), Action::Skip},
        {"nothing yet", {}, base, Action::Run},
        {"produced last frame", lastFrame, base, Action::Run},
        {"key retired", invalid, base, Action::Run},
        {"another target", ProducedWorkingColor(8), with([](auto& i) { i.colorAddress = kColor + 0x1000; }),
         Action::Run},
        {"the copy path's surface", ProducedWorkingColor(8), with([](auto& i) { i.copyPath = true; }), Action::Run},
        {"copy path, its own surface", ProducedWorkingColor(15), with([](auto& i) { i.copyPath = true; }),
         Action::Reuse},
        {"pass dropped its image", ProducedWorkingColor(8), with([](auto& i) { i.passHasOutput = false; }),
         Action::Run},
        {"motion vectors overwrote its slot", ProducedWorkingColor(8),
         with([](auto& i) { i.outputSurvives = false; }), Action::Run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PicaWorkingColorStageAction(c.record, c.input), c.expected);
    }
    // Both paths share namespace and address and differ in the kind alone, so their results can
    // exist side by side for one target.
    EXPECT_EQ(PicaWorkingColorSurfaceKey(kNamespace, kColor, false), (SceneSurfaceKey{kNamespace, kColor, 8}));
    EXPECT_EQ(PicaWorkingColorSurfaceKey(kNamespace, kColor, true), (SceneSurfaceKey{kNamespace, kColor, 15}));
}

// An effect to compose and a pass to do it, wanted by nothing unless a case says so.
PicaSceneCompositeStageInput Composable() {
    PicaSceneCompositeStageInput input;
    input.enabled = true;
    input.targetPresent = true;
    input.nameSpace = kNamespace;
    input.colorAddress = kColor;
    // The outline alone counts as an effect to compose, so the rows of the consumer test depend
    // only on whether something reads the composite.
    input.outlineWithTarget = true;
    input.passAvailable = true;
    return input;
}

TEST(PicaSceneCompositeStage, ConsumerTest) {
    struct Case {
        const char* what;
        void (*set)(PicaSceneCompositeStageInput&);
        bool wanted;
    };
    // A consumer counts only if it will really read the composite. TAA and the temporal upscaler
    // need motion vectors, so without them they do not ask for it, while NIS asks without them. A
    // result that can be reused removes the wish, as does SMAA output of this frame, unless global
    // illumination is an input: then the composite is wanted in any case.
    const Case cases[] = {
        {"nothing reads it", [](PicaSceneCompositeStageInput&) {}, false},
        {"copy path", [](PicaSceneCompositeStageInput& i) { i.copyPath = true; }, true},
        {"TAA with motion vectors", [](PicaSceneCompositeStageInput& i) { i.taaEnabled = i.motionVectorsBound = true; }, true},
        {"TAA without motion vectors", [](PicaSceneCompositeStageInput& i) { i.taaEnabled = true; }, false},
        {"TAA reusable", [](PicaSceneCompositeStageInput& i) { i.taaEnabled = i.motionVectorsBound = i.taaReusable = true; },
         false},
        {"temporal upscaler", [](PicaSceneCompositeStageInput& i) { i.temporalUpscalerEnabled = i.motionVectorsBound = true; },
         true},
        {"temporal upscaler reused",
         [](PicaSceneCompositeStageInput& i) {
             i.temporalUpscalerEnabled = i.motionVectorsBound = i.upscalerReuse = true;
         },
         false},
        {"NIS", [](PicaSceneCompositeStageInput& i) { i.nisEnabled = true; }, true},
        {"NIS reused", [](PicaSceneCompositeStageInput& i) { i.nisEnabled = i.upscalerReuse = true; }, false},
        {"SMAA not yet produced", [](PicaSceneCompositeStageInput& i) { i.smaaEnabled = true; }, true},
        {"SMAA produced this frame", [](PicaSceneCompositeStageInput& i) { i.smaaEnabled = i.smaaProducedThisFrame = true; },
         false},
        {"SMAA produced, GI input",
         [](PicaSceneCompositeStageInput& i) { i.smaaEnabled = i.smaaProducedThisFrame = i.giInput = true; }, true},
        {"GI input without SMAA", [](PicaSceneCompositeStageInput& i) { i.giInput = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaSceneCompositeStageInput input = Composable();
        c.set(input);
        // The record passed in is empty, so there is nothing to reuse and an unwanted composite
        // can only end in Skip.
        const PicaSceneCompositeStageDecision decision = PicaSceneCompositeStage({}, input);
        EXPECT_EQ(decision.wanted, c.wanted);
        EXPECT_EQ(decision.action, c.wanted ? Action::Run : Action::Skip);
    }
}

TEST(PicaSceneCompositeStage, EffectTest) {
    struct Case {
        const char* what;
        // The first four flags are the effects offered, followed by whether the pass is available;
        // the separate flag below is the expected answer.
        bool ao, reflections, outline, gi, available;
        bool effects;
    };
    // Any one of the four effects is enough, and an unavailable pass cancels all four at once.
    const Case cases[] = {
        {"nothing to compose", false, false, false, false, true, false},
        {"ambient occlusion", true, false, false, false, true, true},
        {"reflections", false, true, false, false, true, true},
        {"outline", false, false, true, false, true, true},
        {"global illumination", false, false, false, true, true, true},
        {"pass unavailable", true, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaSceneCompositeStageInput input = Composable();
        input.copyPath = true;  // always wanted
        input.ambientOcclusionBound = c.ao;
        input.reflectionsProduced = c.reflections;
        // Overrides the outline that Composable switches on; otherwise the row with nothing to
        // compose would still have an effect.
        input.outlineWithTarget = c.outline;
        input.giInput = c.gi;
        input.passAvailable = c.available;
        const PicaSceneCompositeStageDecision decision = PicaSceneCompositeStage({}, input);
        EXPECT_EQ(decision.effects, c.effects);
        EXPECT_EQ(decision.action, c.effects ? Action::Run : Action::Skip);
    }
    // Neither runs without the pass enabled or a target.
    PicaSceneCompositeStageInput input = Composable();
    // Wanted by the copy path and with an outline to apply, so the missing target alone causes the
    // Skip.
    input.copyPath = true;
    input.targetPresent = false;
    EXPECT_EQ(PicaSceneCompositeStage({}, input).action, Action::Skip);
}

TEST(PicaSceneCompositeStage, AnUnwantedCompositeOfThisFrameIsReused) {
    DisplayEffectFrameResults::Composite produced;
    produced.producedThisFrame = true;
    produced.surface = {{kNamespace, kColor, kCompositeSurfaceKind}, true};
    struct Case {
        const char* what;
        bool smaaProduced;    // the second transfer finds SMAA's result: nothing wants the composite
        bool outputSurvives;
        std::uint32_t colorAddress;
        Action expected;
    };
    // Being wanted comes before being reusable: while SMAA still has to read the composite, it
    // runs again even though a matching one exists. Once nothing wants it, a matching composite is
    // reused, and one that was overwritten or belongs to another target leads to Skip, not to a
    // new run.
    const Case cases[] = {
        {"second transfer", true, true, kColor, Action::Reuse},
        {"still wanted: it runs again", false, true, kColor, Action::Run},
        {"overwritten by motion vectors", true, false, kColor, Action::Skip},
        {"another target", true, true, kColor + 0x1000, Action::Skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaSceneCompositeStageInput input = Composable();
        input.smaaEnabled = true;
        input.smaaProducedThisFrame = c.smaaProduced;
        input.outputSurvives = c.outputSurvives;
        input.colorAddress = c.colorAddress;
        EXPECT_EQ(PicaSceneCompositeStage(produced, input).action, c.expected);
    }
    // The copy path keeps its own surface.
    PicaSceneCompositeStageInput copy = Composable();
    copy.copyPath = true;
    // With the pass unavailable the composite could not run, yet reusable is still decided from
    // the record alone. It is false while the record has the kind of the normal path and turns
    // true once the kind is that of the copy path.
    copy.passAvailable = false;
    EXPECT_FALSE(PicaSceneCompositeStage(produced, copy).reusable);
    produced.surface.key.kind = kCopyCompositeSurfaceKind;
    EXPECT_TRUE(PicaSceneCompositeStage(produced, copy).reusable);
}

TEST(PicaSceneCompositeStage, TemporalResultsReusedForTheSameOutputOnly) {
    DisplayEffectFrameResults::TemporalAa taa;
    taa.producedThisFrame = taa.history = true;
    taa.surface = {{kNamespace, kColor, 10}, true};
    EXPECT_TRUE(PicaTemporalAaReusable(taa, true, true, kNamespace, kColor));
    EXPECT_FALSE(PicaTemporalAaReusable(taa, false, true, kNamespace, kColor));
    EXPECT_FALSE(PicaTemporalAaReusable(taa, true, false, kNamespace, kColor));
    EXPECT_FALSE(PicaTemporalAaReusable(taa, true, true, kNamespace, kColor + 4));
    // A result of this frame with a matching key is not enough; it must also have its history.
    taa.history = false;
    EXPECT_FALSE(PicaTemporalAaReusable(taa, true, true, kNamespace, kColor));

    DisplayEffectFrameResults::Upscaler upscaler;
    upscaler.producedThisFrame = true;
    upscaler.provider = static_cast<std::uint8_t>(Fast::Tavro::UpscalerProvider::FSR);
    upscaler.nameSpace = kNamespace;
    upscaler.outputAddress = 0x1F000000;
    PicaUpscalerReuseInput input;
    input.upscalerEnabled = true;
    input.provider = Fast::Tavro::UpscalerProvider::FSR;
    input.nameSpace = kNamespace;
    input.outputAddress = 0x1F000000;
    EXPECT_TRUE(PicaUpscalerReuse(upscaler, input));
    PicaUpscalerReuseInput changed = input;
    // From here on one property changes at a time, each time from a fresh copy of the matching
    // input: the provider, the survival of the image, then the address.
    changed.provider = Fast::Tavro::UpscalerProvider::NIS;
    EXPECT_FALSE(PicaUpscalerReuse(upscaler, changed));
    changed = input;
    changed.outputSurvives = false;
    EXPECT_FALSE(PicaUpscalerReuse(upscaler, changed));
    changed = input;
    // Addresses are compared exactly, so even a shift of 4 bytes counts as another output.
    changed.outputAddress += 4;
    EXPECT_FALSE(PicaUpscalerReuse(upscaler, changed));
}

TEST(PicaSceneCompositeStage, Strengths) {
    Fast::Tavro::GlobalIlluminationSettings gi;
    gi.DiffuseIntensity = 0.7f;
    gi.SpecularIntensity = 0.4f;
    Fast::Tavro::ReflectionSettings reflections;
    reflections.Strength = 0.65f;
    // The diffuse intensity scales the strength passed in: 0.7 * 0.5 = 0.35.
    EXPECT_FLOAT_EQ(PicaCompositeGiStrength(gi, 0.5f), 0.35f);
    gi.ScreenSpace.Validation = true;
    EXPECT_FLOAT_EQ(PicaCompositeGiStrength(gi, 0.5f), 0.35f) << "validation counts in the screen-space mode only";
    gi.Mode = Fast::Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    // With validation on in screen-space mode the intensity drops out, and the 0.5 passed in is
    // returned as it is.
    EXPECT_FLOAT_EQ(PicaCompositeGiStrength(gi, 0.5f), 0.5f);
    // The first argument selects the source: true gives the specular intensity of global
    // illumination times the strength passed in, 0.4 * 0.5 = 0.2; false gives the strength from
    // the reflection settings, 0.65, without scaling.
    EXPECT_FLOAT_EQ(PicaCompositeReflectionStrength(true, gi, reflections, 0.5f), 0.2f);
    EXPECT_FLOAT_EQ(PicaCompositeReflectionStrength(false, gi, reflections, 0.5f), 0.65f);
}

TEST(PicaMotionStage, RunsForAConsumerThatHasNoResultOfThisFrameYet) {
    PicaMotionStageInput ready;
    // The stage's own conditions are met, so in the table the outcome depends on the consumers
    // alone.
    ready.enabled = ready.targetPresent = ready.temporalViewValid = true;
    struct Case {
        const char* what;
        void (*set)(PicaMotionStageInput&);
        bool needed;
    };
    // Each consumer counts only while it lacks its result for this frame, which is why several
    // rows come in pairs. Occlusion must also read motion, and reflections count only when SSSR is
    // requested, so Hi-Z reflections alone do not ask for motion vectors.
    const Case cases[] = {
        {"no consumer", [](PicaMotionStageInput&) {}, false},
        {"temporal occlusion",
         [](PicaMotionStageInput& i) { i.ambientOcclusionEnabled = i.ambientOcclusionReadsMotion = true; }, true},
        {"occlusion without motion reads", [](PicaMotionStageInput& i) { i.ambientOcclusionEnabled = true; }, false},
        {"occlusion ran this frame",
         [](PicaMotionStageInput& i) {
             i.ambientOcclusionEnabled = i.ambientOcclusionReadsMotion = i.ambientOcclusionRanThisFrame = true;
         },
         false},
        {"SSSR", [](PicaMotionStageInput& i) { i.sssrRequested = i.reflectionsEnabled = true; }, true},
        {"SSSR with this output's reflections",
         [](PicaMotionStageInput& i) {
             i.sssrRequested = i.reflectionsEnabled = i.reflectionsOfThisOutputExist = true;
         },
         false},
        {"Hi-Z reflections", [](PicaMotionStageInput& i) { i.reflectionsEnabled = true; }, false},
        {"global illumination", [](PicaMotionStageInput& i) { i.globalIlluminationEnabled = true; }, true},
        {"TAA", [](PicaMotionStageInput& i) { i.taaEnabled = true; }, true},
        {"TAA of this target done",
         [](PicaMotionStageInput& i) { i.taaEnabled = i.taaResultOfThisTarget = true; }, false},
        {"temporal upscaler", [](PicaMotionStageInput& i) { i.temporalUpscalerEnabled = true; }, true},
        {"upscaled this output",
         [](PicaMotionStageInput& i) { i.temporalUpscalerEnabled = i.upscalerResultOfThisOutput = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaMotionStageInput input = ready;
        c.set(input);
        // The first function answers only whether a consumer exists; the second also applies the
        // conditions of the stage. With those met, the two must agree.
        EXPECT_EQ(PicaMotionVectorsNeeded(input), c.needed);
        EXPECT_EQ(PicaMotionStageAction(input), c.needed ? Action::Run : Action::Skip);
    }
    // Needed, but without a target, a valid view or the pass itself nothing runs.
    PicaMotionStageInput needed = ready;
    needed.taaEnabled = true;
    // Walks over pointers to members to clear one precondition per round. The input is copied
    // afresh from needed each time, so exactly one condition is missing and the Skip can be put
    // down to it.
    for (bool PicaMotionStageInput::*flag : {&PicaMotionStageInput::enabled, &PicaMotionStageInput::targetPresent,
                                             &PicaMotionStageInput::temporalViewValid}) {
        PicaMotionStageInput input = needed;
        input.*flag = false;
        EXPECT_EQ(PicaMotionStageAction(input), Action::Skip);
    }
}

TEST(PicaMotionStage, ResultsOfThisFrameAreMatchedByOutputAndProvider) {
    DisplayEffectFrameResults::Reflections reflections;
    reflections.producedThisFrame = true;
    // Reflections are recorded under the address of the output, so the lookup compares namespace
    // and output address with the key and also asks for the produced flag.
    reflections.surface = {{kNamespace, 0x1F000000, 6}, true};
    EXPECT_TRUE(PicaReflectionsOfOutputExist(reflections, kNamespace, 0x1F000000));
    EXPECT_FALSE(PicaReflectionsOfOutputExist(reflections, kNamespace, 0x1F100000));
    EXPECT_FALSE(PicaReflectionsOfOutputExist(reflections, kNamespace + 1, 0x1F000000));
    reflections.producedThisFrame = false;
    EXPECT_FALSE(PicaReflectionsOfOutputExist(reflections, kNamespace, 0x1F000000));

    DisplayEffectFrameResults::Upscaler upscaler;
    upscaler.producedThisFrame = true;
    // The provider is kept as a plain number, and a result made by provider 1 must not count for
    // provider 2 at the same address.
    upscaler.provider = 1;
    upscaler.nameSpace = kNamespace;
    upscaler.outputAddress = 0x1F000000;
    EXPECT_TRUE(PicaUpscalerResultOfOutputExists(upscaler, 1, kNamespace, 0x1F000000));
    EXPECT_FALSE(PicaUpscalerResultOfOutputExists(upscaler, 2, kNamespace, 0x1F000000));
    EXPECT_FALSE(PicaUpscalerResultOfOutputExists(upscaler, 1, kNamespace, 0x1F000004));
    // The motion vectors and the temporal result of one target share namespace and address; the
    // kinds 7 and 10 keep them from replacing each other.
    EXPECT_EQ(PicaMotionVectorSurfaceKey(kNamespace, kColor), (SceneSurfaceKey{kNamespace, kColor, 7}));
    EXPECT_EQ(PicaTemporalAaSurfaceKey(kNamespace, kColor), (SceneSurfaceKey{kNamespace, kColor, 10}));
}

TEST(PicaTemporalAaStage, ReusesItsTargetsResultAndRunsOncePerFrame) {
    struct Case {
        const char* what;
        PicaTemporalAaStageInput input;
        Action expected;
    };
    // By their rows, the flags stand for enabled, a reusable result of this target, motion
    // vectors, a valid view and a result already produced this frame. In the last row the result
    // belongs to another target: it cannot be reused, and as the stage has already run in this
    // frame, it is skipped.
    const Case cases[] = {
        {"disabled", {false, true, true, true, false}, Action::Skip},
        {"this target's result", {true, true, true, true, true}, Action::Reuse},
        {"inputs ready", {true, false, true, true, false}, Action::Run},
        {"no motion vectors", {true, false, false, true, false}, Action::Skip},
        {"no valid view", {true, false, true, false, false}, Action::Skip},
        {"another target's result this frame", {true, false, true, true, true}, Action::Skip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PicaTemporalAaStageAction(c.input), c.expected);
    }
}

// SMAA's result of this frame is reused for the same output and extent while its image holds it; it runs
// once per frame, and not on a picture whose scene effects the composite left unapplied.
TEST(PicaSmaaStage, ReusesThisFramesResultOfTheOutputAndRunsOnlyOnAComposedPicture) {
    DisplayEffectFrameResults::Smaa produced;
    produced.producedThisFrame = true;
    produced.nameSpace = kNamespace;
    produced.outputAddress = 0x1F000000;
    produced.width = 400;
    produced.height = 240;
    const DisplayEffectFrameResults::Smaa none;
    // Matches the produced record in namespace, address and extent, so the unchanged input gives
    // Reuse with that record and Run with the empty one.
    PicaSmaaStageInput base;
    base.enabled = true;
    base.outputSurvives = true;
    base.nameSpace = kNamespace;
    base.outputAddress = 0x1F000000;
    base.width = 400;
    base.height = 240;
    struct Case {
        const char* what;
        bool produced;
        void (*change)(PicaSmaaStageInput&);
        Action expected;
    };
    // With a result of this frame present, any mismatch gives Skip and not Run, because a second
    // run in the same frame is ruled out. Without a result, occlusion, reflections or an outline
    // hold the stage back until the composite has applied them here; otherwise SMAA would work on
    // a picture that lacks them.
    const Case cases[] = {
        {"disabled", true, [](PicaSmaaStageInput& i) { i.enabled = false; }, Action::Skip},
        {"this output's result", true, [](PicaSmaaStageInput&) {}, Action::Reuse},
        {"its image overwritten", true, [](PicaSmaaStageInput& i) { i.outputSurvives = false; }, Action::Skip},
        {"another output's result", true, [](PicaSmaaStageInput& i) { i.outputAddress += 0x100000; }, Action::Skip},
        {"another namespace", true, [](PicaSmaaStageInput& i) { i.nameSpace = 2; }, Action::Skip},
        {"another extent", true, [](PicaSmaaStageInput& i) { i.width = 800; }, Action::Skip},
        {"no result, no effects", false, [](PicaSmaaStageInput&) {}, Action::Run},
        {"occlusion bound, no composite", false, [](PicaSmaaStageInput& i) { i.ambientOcclusionBound = true; },
         Action::Skip},
        {"reflections, no composite", false, [](PicaSmaaStageInput& i) { i.reflectionsProduced = true; },
         Action::Skip},
        {"outline, no composite", false, [](PicaSmaaStageInput& i) { i.outlineWithTarget = true; }, Action::Skip},
        {"occlusion composed", false,
         [](PicaSmaaStageInput& i) {
             i.ambientOcclusionBound = true;
             // This flag is what turns the Skip of the occlusion row above into Run.
             i.compositeRanHere = true;
         },
         Action::Run},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaSmaaStageInput input = base;
        c.change(input);
        EXPECT_EQ(PicaSmaaStageAction(c.produced ? produced : none, input), c.expected);
    }
}

TEST(PicaUpscalerStages, DlssUprightUnlessTheSwitchBeginsWithZero) {
    struct Case {
        const char* value;
        bool upright;
    };
    // Only the first character decides, so "0foo" and "00" switch it off just as "0" does. A null
    // pointer, meaning an unset variable, leaves it on.
    for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", true}, Case{"yes", true}, Case{"0", false},
                         Case{"0foo", false}, Case{"00", false}}) {
        // The trace needs readable text, so the null case is given a word of its own.
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        EXPECT_EQ(PicaDlssUprightRequested(c.value), c.upright);
    }
}

TEST(PicaUpscalerStages, EachStageRunsOnlyWithItsInputs) {
    // With these flags all three stages run, so a false in the table follows from the one flag the
    // row changes.
    PicaUpscalerStageInput ready;
    ready.active = ready.providerAvailable = ready.motionVectorsBound = ready.temporalViewValid = true;
    ready.targetPresent = ready.hiZBound = true;
    EXPECT_TRUE(PicaFsrStageRuns(ready));
    EXPECT_TRUE(PicaDlssStageRuns(ready));
    EXPECT_TRUE(PicaNisStageRuns(ready));
    struct Case {
        const char* what;
        void (*change)(PicaUpscalerStageInput&);
        bool fsr, dlss, nis;
    };
    // FSR depends on Hi-Z but accepts a W-buffered target, and DLSS is the other way round. Both
    // need motion vectors and a target, which NIS does without. A result already produced or
    // reused, or a missing provider, stops all three.
    const Case cases[] = {
        {"W-buffered target", [](PicaUpscalerStageInput& i) { i.wBuffered = true; }, true, false, true},
        {"no Hi-Z", [](PicaUpscalerStageInput& i) { i.hiZBound = false; }, false, true, true},
        {"no motion vectors", [](PicaUpscalerStageInput& i) { i.motionVectorsBound = false; }, false, false, true},
        {"no target", [](PicaUpscalerStageInput& i) { i.targetPresent = false; }, false, false, true},
        {"produced this frame", [](PicaUpscalerStageInput& i) { i.producedThisFrame = true; }, false, false, false},
        {"reused", [](PicaUpscalerStageInput& i) { i.upscalerReuse = true; }, false, false, false},
        {"provider unavailable", [](PicaUpscalerStageInput& i) { i.providerAvailable = false; }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PicaUpscalerStageInput input = ready;
        c.change(input);
        EXPECT_EQ(PicaFsrStageRuns(input), c.fsr);
        EXPECT_EQ(PicaDlssStageRuns(input), c.dlss);
        EXPECT_EQ(PicaNisStageRuns(input), c.nis);
    }
}

TEST(PicaUpscalerWithdrawal, AnAvailableProviderOnlyLackedInputsAndKeepsItsCapability) {
    using Fast::Tavro::GraphicsCapability;
    using Fast::Tavro::UpscalerProvider;
    // The name and capability are expected to follow from the provider, while reported is the
    // reason that should come out, which is not always the one passed in.
    struct Case {
        UpscalerProvider provider;
        bool available;
        const char* reason;
        const char* name;
        GraphicsCapability capability;
        bool withdrawn;
        const char* reported;
    };
    // An unavailable provider is withdrawn with the reason passed in. FSR is available, so it only
    // lacked inputs and keeps its capability. XeSS is withdrawn with a fixed reason even when it
    // is marked available. The value 9 matches none of the named providers and falls back to the
    // name and capability of NIS.
    const Case cases[] = {
        {UpscalerProvider::NIS, false, "NIS is off", "NIS", GraphicsCapability::UpscalerNis, true, "NIS is off"},
        {UpscalerProvider::FSR, true, "ignored", "FSR", GraphicsCapability::UpscalerFsr, false,
         "its inputs were not ready"},
        {UpscalerProvider::XeSS, true, "ignored", "XeSS", GraphicsCapability::UpscalerXess, true,
         "NRI XeSS is unavailable on the Vulkan backend"},
        {UpscalerProvider::DLSS, false, "no module", "DLSS", GraphicsCapability::UpscalerDlss, true, "no module"},
        {static_cast<UpscalerProvider>(9), true, "ignored", "NIS", GraphicsCapability::UpscalerNis, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PicaUpscalerWithdrawal w = ResolvePicaUpscalerWithdrawal(c.provider, c.available, c.reason, "");
        EXPECT_STREQ(w.name, c.name);
        EXPECT_EQ(w.capability, c.capability);
        EXPECT_EQ(w.withdrawn, c.withdrawn);
        EXPECT_EQ(w.reason, c.reported);
        // The key joins name and reason, for example "DLSS: no module", so a new reason for the
        // same provider gives a new key.
        EXPECT_EQ(w.key, std::string(c.name) + ": " + c.reported);
        EXPECT_TRUE(w.report);
        // Handing the key back as the last one reported suppresses the report, so a caller that
        // keeps the key reports an unchanged situation once and not every frame.
        EXPECT_FALSE(ResolvePicaUpscalerWithdrawal(c.provider, c.available, c.reason, w.key).report);
    }
}

}  // namespace
