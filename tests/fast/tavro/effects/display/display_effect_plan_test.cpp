/*
 * Checks how the switches of a frame become a compiled graph of display passes plus flags that
 * summarise it. Named examples pin the exact pass order and resource uses, a table covers single
 * switches and their combinations, and a seeded sweep checks rules that must hold for any input.
 * Most tests build on SceneWithCamera or ResolvedProjectionExample and then change a few fields.
 * The graph's error is checked before the rest of a plan, since the other expectations mean little
 * for a graph that did not compile.
 */
#include "fast/tavro/effects/display/display_effect_plan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "effect_graph_test_support.h"
#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"

namespace {

using namespace effects_test;
using Fast::Tavro::AmbientOcclusionMode;
using Fast::Tavro::AntiAliasingMode;
using Fast::Tavro::BuildDisplayEffectPlan;
using Fast::Tavro::BuildEffectPassBarrierPlan;
using Fast::Tavro::CompiledEffectPass;
using Fast::Tavro::DisplayEffectDomain;
using Fast::Tavro::DisplayEffectPass;
using Fast::Tavro::DisplayEffectPassName;
using Fast::Tavro::DisplayEffectPlan;
using Fast::Tavro::DisplayEffectPlanInput;
using Fast::Tavro::ProjectDisplayEffectPasses;
using Fast::Tavro::ReflectionMode;
using Fast::Tavro::ToonMode;
using Fast::Tavro::UpscalerProvider;
using P = DisplayEffectPass;

// Copies the bindings into a vector so that they can be compared whole; the order of the uses is
// therefore part of each expectation.
std::vector<EffectResourceUse> UsesOf(const DisplayEffectPlan& plan, DisplayEffectPass pass) {
    const auto bindings = plan.Bindings(pass);
    return {bindings.begin(), bindings.end()};
}

std::vector<std::string> DependenciesOf(const std::vector<EffectPass>& passes, std::string_view name) {
    for (const auto& pass : passes) {
        if (pass.name == name) {
            return pass.dependencies;
        }
    }
    // The failure is recorded here because the empty list returned next would otherwise satisfy a
    // test that expects no dependencies.
    ADD_FAILURE() << "no projected pass " << name;
    return {};
}

bool Writes(const DisplayEffectPlan& plan, DisplayEffectPass pass, EffectResource resource) {
    for (const auto& use : plan.Bindings(pass)) {
        // Resource and access must match in the same use; a pass that only reads the resource does
        // not count.
        if (use.resource == resource && use.access == EffectResourceAccess::Write) {
            return true;
        }
    }
    return false;
}

// The smallest input with a usable scene camera. Every effect stays off, so a case built on it
// shows the result of just the switches it sets.
DisplayEffectPlanInput SceneWithCamera() {
    DisplayEffectPlanInput input;
    input.scene_image = 1;
    input.camera_present = 1;
    input.camera_view_valid = 1;
    return input;
}

// A resolved scene on the window with ambient occlusion, Hi-Z reflections, the toon outline and FSR.
DisplayEffectPlanInput ResolvedProjectionExample() {
    // The scene_fully_resolved switch is what makes the plan drop its scene stages; tests that
    // want the full graph clear it again.
    DisplayEffectPlanInput input = SceneWithCamera();
    input.scene_fully_resolved = 1;
    input.ambient_occlusion_mode = AmbientOcclusionMode::GTAO;
    input.reflection_mode = ReflectionMode::HiZ;
    input.toon_mode = ToonMode::PostProcessPreview;
    input.toon_outline = 1;
    input.antialiasing_mode = AntiAliasingMode::Upscaler;
    input.upscaler_provider = UpscalerProvider::FSR;
    input.upscaler_available = 1;
    input.scene_target_color_available = 1;
    return input;
}

TEST(DisplayEffectPlanTest, ResolvedSceneOnTheWindowKeepsOnlyThePresentationChain) {
    const DisplayEffectPlan plan = BuildDisplayEffectPlan(ResolvedProjectionExample());
    ASSERT_EQ(plan.graph.error, "");
    // Ambient occlusion, reflections, outline and composite are all requested or implied by the
    // input but do not appear. HiZ stays although the reflections are gone, because the upscaler
    // reads the pyramid.
    EXPECT_EQ(plan.graph.order,
              (std::vector<std::string>{"Guides", "HiZ", "Motion", "TemporalUpscaler", "Scanout"}));
    EXPECT_EQ(UsesOf(plan, P::TemporalUpscaler),
              (std::vector<EffectResourceUse>{Read(R::SceneView), Read(R::SceneTargetColor), Read(R::HiZPyramid),
                                              Read(R::MotionVectors), Read(R::ReactiveMask), Read(R::DisplayColor),
                                              Write(R::UpscaledOutput)}));
    // The upscaler's output replaces the display colour as the source of the final pass, so
    // Scanout has a single read.
    EXPECT_EQ(UsesOf(plan, P::Scanout),
              (std::vector<EffectResourceUse>{Read(R::UpscaledOutput), Write(R::PresentationTarget)}));
    EXPECT_EQ(plan.display_color, R::DisplayColor);
    EXPECT_TRUE(plan.temporal_upscaler);
    EXPECT_TRUE(plan.fsr);
    EXPECT_TRUE(plan.upscale_reads_scene_target);
    EXPECT_TRUE(plan.motion_vectors);
    EXPECT_FALSE(plan.ambient_occlusion);  // projected away: the resolved scene already holds it
    EXPECT_FALSE(plan.outline);
    EXPECT_FALSE(plan.reflections);
    EXPECT_TRUE(plan.writes_guides);
}

TEST(DisplayEffectPlanTest, ProjectionRedirectsRequestedReadsAndRebuildsDependencies) {
    DisplayEffectPlanInput input = ResolvedProjectionExample();
    // With the flag cleared, the composite stays in the graph and its output becomes the display
    // colour. The projection is then applied by hand below.
    input.scene_fully_resolved = 0;  // no projection: the full graph
    const DisplayEffectPlan full = BuildDisplayEffectPlan(input);
    ASSERT_EQ(full.graph.error, "");
    EXPECT_EQ(full.display_color, R::SceneCompositeOutput);
    // These are outputs of scene stages that the projected list no longer contains.
    // SceneTargetColor is passed as the resource to read in their place.
    const std::vector<EffectResource> requested = {R::AmbientOcclusionOutput, R::ReflectionOutput,
                                                   R::SceneCompositeOutput};
    const auto passes =
        ProjectDisplayEffectPasses(full.graph, DisplayEffectDomain::Presentation, requested, R::SceneTargetColor);
    std::vector<std::string> names;
    for (const auto& pass : passes) {
        names.push_back(pass.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Guides", "HiZ", "Motion", "TemporalUpscaler", "Scanout"}));
    // Dependencies are rebuilt among the passes that remain. The upscaler waits for HiZ and
    // Motion, and no entry may name a dropped pass such as Composite.
    EXPECT_EQ(DependenciesOf(passes, "Guides"), std::vector<std::string>{});
    EXPECT_EQ(DependenciesOf(passes, "Motion"), std::vector<std::string>{"Guides"});
    EXPECT_EQ(DependenciesOf(passes, "TemporalUpscaler"), (std::vector<std::string>{"HiZ", "Motion"}));
    EXPECT_EQ(DependenciesOf(passes, "Scanout"), std::vector<std::string>{"TemporalUpscaler"});

    // A graph that carries an error projects to no passes at all, whatever was requested.
    CompiledEffectGraph broken;
    broken.error = "broken";
    EXPECT_TRUE(ProjectDisplayEffectPasses(broken, DisplayEffectDomain::Scene, requested, R::DisplayColor).empty());
}

TEST(DisplayEffectPlanTest, CopyDestinationKeepsTheSceneStagesAndExportsTheComposition) {
    DisplayEffectPlanInput input = ResolvedProjectionExample();
    // The flag is cleared so that the scene stages are present to be kept. FSR is still requested,
    // yet no Motion, upscaler or Scanout pass appears when the result goes to a copy.
    input.scene_fully_resolved = 0;
    input.copy_destination = 1;
    const DisplayEffectPlan plan = BuildDisplayEffectPlan(input);
    ASSERT_EQ(plan.graph.error, "");
    EXPECT_EQ(plan.graph.order, (std::vector<std::string>{"Guides", "AmbientOcclusion", "HiZ", "Reflections",
                                                          "Outline", "Composite", "SceneComposition"}));
    // The stage is compared as a number, with both ends of the range included, so reordering the
    // stage values would affect this check.
    for (const auto& pass : plan.graph.passes) {
        EXPECT_GE(static_cast<int>(pass.stage), 4) << pass.name;
        EXPECT_LE(static_cast<int>(pass.stage), 7) << pass.name;
    }
    // SceneComposition is the last pass and no later one reads its output, so the graph has to
    // export it as a result.
    EXPECT_TRUE(plan.graph.ExportsResource(R::SceneCompositionOutput));
    EXPECT_EQ(plan.display_color, R::SceneCompositeOutput);  // the final colour
    EXPECT_FALSE(plan.Enabled(P::Scanout));
}

TEST(DisplayEffectPlanTest, AllInputsZeroScansOutTheDisplayColourOnly) {
    // An input with no scene and no camera is still valid and gives a plan with one pass.
    const DisplayEffectPlan plan = BuildDisplayEffectPlan({});
    ASSERT_EQ(plan.graph.error, "");
    EXPECT_EQ(plan.graph.order, std::vector<std::string>{"Scanout"});
    EXPECT_EQ(UsesOf(plan, P::Scanout),
              (std::vector<EffectResourceUse>{Read(R::DisplayColor), Write(R::PresentationTarget)}));
    EXPECT_EQ(plan.display_color, R::DisplayColor);
    // The flags are listed by hand, so a new flag in the plan is covered only once it is added
    // here.
    const bool flags[] = {plan.ambient_occlusion, plan.outline,     plan.reflections,     plan.global_illumination,
                          plan.specular_gi_reflections, plan.hiz_reflections_with_gi_specular,
                          plan.sssr_reflections, plan.scene_camera_valid, plan.temporal_aa, plan.smaa,
                          plan.nis,          plan.fsr,         plan.dlss,            plan.temporal_upscaler,
                          plan.upscale_reads_scene_target, plan.motion_vectors, plan.writes_guides};
    for (const bool flag : flags) {
        EXPECT_FALSE(flag);
    }
    // The two bindings are Scanout's read of the display colour and its write of the presentation
    // target.
    EXPECT_EQ(plan.DeclaredBindingCount(), 2u);
    // A pass value beyond the known ones gives an empty name, is not enabled and has no bindings,
    // so callers can pass any value of the enum's underlying type.
    EXPECT_EQ(DisplayEffectPassName(static_cast<DisplayEffectPass>(15)), "");
    EXPECT_FALSE(plan.Enabled(static_cast<DisplayEffectPass>(15)));
    EXPECT_TRUE(plan.Bindings(static_cast<DisplayEffectPass>(15)).empty());
}

// Every switch on, a composition purpose, no direct presentation.
DisplayEffectPlanInput EverythingOn() {
    // This replaces the GTAO mode of the base example with MXAO and clears scene_fully_resolved,
    // so that a suppressed effect in a case is the work of that case's own switch and not of the
    // projection.
    DisplayEffectPlanInput input = ResolvedProjectionExample();
    input.smaa_available = 1;
    input.force_taa = 1;
    input.force_motion = 1;
    input.ambient_occlusion_mode = AmbientOcclusionMode::MXAO;
    input.mxao_temporal = 1;
    input.mxao_geometry_normals = 1;
    input.global_illumination_available = 1;
    input.global_illumination_specular = 1;
    input.guide_diagnostic_view = 1;
    input.copy_temporal_allowed = 1;
    input.scene_fully_resolved = 0;
    return input;
}

TEST(DisplayEffectPlanTest, EdgeCases) {
    struct Case {
        const char* name;
        DisplayEffectPlanInput input;
        // A plain function pointer, so the check lambdas cannot capture anything; they see only
        // the plan.
        void (*check)(const DisplayEffectPlan&);
    };
    // The input is taken by value, so each row changes its own copy and the rows cannot affect one
    // another.
    auto with = [](DisplayEffectPlanInput input, auto&& change) {
        change(input);
        return input;
    };
    const Case cases[] = {
        {"composition purpose suppresses every scene effect",
         with(EverythingOn(), [](auto& in) { in.composition_purpose = 3; }),
         [](const DisplayEffectPlan& plan) {
             // A nonzero purpose outranks every effect switch in EverythingOn, leaving the display
             // colour to go straight to the window.
             EXPECT_EQ(plan.graph.order, std::vector<std::string>{"Scanout"});
             EXPECT_EQ(UsesOf(plan, P::Scanout),
                       (std::vector<EffectResourceUse>{Read(R::DisplayColor), Write(R::PresentationTarget)}));
         }},
        {"composition purpose with a copy destination",
         with(EverythingOn(), [](auto& in) {
             // The purpose differs from the row above, 1 in place of 3, with the same suppression.
             // The copy destination only swaps the one remaining pass: SceneComposition in place
             // of Scanout.
             in.composition_purpose = 1;
             in.copy_destination = 1;
         }),
         [](const DisplayEffectPlan& plan) {
             EXPECT_EQ(plan.graph.order, std::vector<std::string>{"SceneComposition"});
             EXPECT_EQ(UsesOf(plan, P::SceneComposition),
                       (std::vector<EffectResourceUse>{Read(R::DisplayColor), Write(R::SceneCompositionOutput)}));
         }},
        {"ambient occlusion without anything to compose into",
         with(SceneWithCamera(), [](auto& in) { in.ambient_occlusion_mode = AmbientOcclusionMode::GTAO; }),
         [](const DisplayEffectPlan& plan) {
             // No composite pass exists to apply the occlusion, so Scanout reads the occlusion
             // output and its guide itself.
             EXPECT_FALSE(plan.Enabled(P::Composite));
             EXPECT_TRUE(plan.ambient_occlusion);
             EXPECT_EQ(UsesOf(plan, P::Scanout),
                       (std::vector<EffectResourceUse>{Read(R::DisplayColor), Read(R::AmbientOcclusionOutput),
                                                       Read(R::AmbientGuide), Write(R::PresentationTarget)}));
         }},
        {"global illumination forces the composite",
         with(SceneWithCamera(), [](auto& in) { in.global_illumination_available = 1; }),
         [](const DisplayEffectPlan& plan) {
             // Global illumination alone is enough to bring in the composite. It also makes Guides
             // write the diffuse albedo, and the display colour moves to the composite's output.
             EXPECT_TRUE(plan.Enabled(P::Composite));
             EXPECT_TRUE(plan.global_illumination);
             EXPECT_TRUE(Writes(plan, P::Guides, R::DiffuseAlbedoGuide));
             EXPECT_EQ(plan.display_color, R::SceneCompositeOutput);
         }},
        {"XeSS enables no upscaling pass",
         with(SceneWithCamera(), [](auto& in) {
             in.antialiasing_mode = AntiAliasingMode::Upscaler;
             in.upscaler_provider = UpscalerProvider::XeSS;
             in.upscaler_available = 1;
         }),
         [](const DisplayEffectPlan& plan) {
             // The provider is marked available and still adds no pass. HiZ stays off as well,
             // since neither an upscaler nor reflections ask for it.
             EXPECT_FALSE(plan.Enabled(P::TemporalUpscaler));
             EXPECT_FALSE(plan.Enabled(P::NIS));
             EXPECT_FALSE(plan.Enabled(P::HiZ));
         }},
        {"XeSS with reflections: Hi-Z for the reflections only",
         with(SceneWithCamera(), [](auto& in) {
             in.antialiasing_mode = AntiAliasingMode::Upscaler;
             in.upscaler_provider = UpscalerProvider::XeSS;
             in.upscaler_available = 1;
             in.reflection_mode = ReflectionMode::HiZ;
         }),
         [](const DisplayEffectPlan& plan) {
             // The reflections now account for HiZ, and the provider still adds no upscaling pass.
             EXPECT_TRUE(plan.Enabled(P::HiZ));
             EXPECT_FALSE(plan.Enabled(P::TemporalUpscaler));
         }},
        {"FSR enables Hi-Z without reflections",
         with(SceneWithCamera(), [](auto& in) {
             in.antialiasing_mode = AntiAliasingMode::Upscaler;
             in.upscaler_provider = UpscalerProvider::FSR;
             in.upscaler_available = 1;
         }),
         [](const DisplayEffectPlan& plan) {
             EXPECT_TRUE(plan.Enabled(P::HiZ));
             EXPECT_TRUE(plan.fsr);
             const auto* upscaler = plan.FindPass(P::TemporalUpscaler);
             // A fatal assertion returns only from this lambda. It guards the pointer used below,
             // and the loop over the cases goes on.
             ASSERT_NE(upscaler, nullptr);
             // The upscaler takes its depth from the pyramid and not from the scene depth, which
             // is why HiZ is enabled without reflections.
             EXPECT_TRUE(upscaler->ReadsResource(R::HiZPyramid));
             EXPECT_FALSE(upscaler->ReadsResource(R::SceneDepth));
             EXPECT_TRUE(plan.Enabled(P::WorkingColor));  // temporal upscaling without a composite
         }},
        {"force_motion with a valid view",
         with(SceneWithCamera(), [](auto& in) { in.force_motion = 1; }),
         [](const DisplayEffectPlan& plan) {
             // Motion needs data that Guides must supply, so forcing it also makes Guides write
             // the material and rigid motion guides.
             EXPECT_TRUE(plan.motion_vectors);
             EXPECT_TRUE(Writes(plan, P::Guides, R::MaterialGuide));
             EXPECT_TRUE(Writes(plan, P::Guides, R::RigidMotionGuide));
         }},
        {"force_motion with a copy destination",
         with(SceneWithCamera(), [](auto& in) {
             in.force_motion = 1;
             // The view is valid here, so it is the copy destination that turns the forced motion
             // off.
             in.copy_destination = 1;
         }),
         [](const DisplayEffectPlan& plan) { EXPECT_FALSE(plan.motion_vectors); }},
        {"force_motion without a valid view",
         with(SceneWithCamera(), [](auto& in) {
             in.force_motion = 1;
             in.camera_view_valid = 0;
         }),
         [](const DisplayEffectPlan& plan) {
             // Without a valid view the request has no effect, and Guides, which nothing else asks
             // for, is left out too.
             EXPECT_FALSE(plan.motion_vectors);
             EXPECT_FALSE(plan.Enabled(P::Guides));
         }},
        {"a boolean byte other than 1 is not set",
         with(SceneWithCamera(), [](auto& in) {
             // The bytes are compared with 1 and not with zero. A test for nonzero would turn on
             // motion for 2 and direct presentation for 255.
             in.force_motion = 2;
             in.direct_presentation = 255;
         }),
         [](const DisplayEffectPlan& plan) {
             EXPECT_FALSE(plan.motion_vectors);
             EXPECT_TRUE(plan.scene_camera_valid);
         }},
        {"direct presentation ignores every effect",
         with(EverythingOn(), [](auto& in) { in.direct_presentation = 1; }),
         [](const DisplayEffectPlan& plan) {
             // The scene passes disappear, but scene_camera_valid stays true: it reports on the
             // camera in the input and not on a pass in the graph.
             EXPECT_EQ(plan.graph.order, std::vector<std::string>{"Scanout"});
             EXPECT_EQ(plan.display_color, R::DisplayColor);
             EXPECT_TRUE(plan.scene_camera_valid);
             EXPECT_FALSE(plan.writes_guides);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayEffectPlan plan = BuildDisplayEffectPlan(c.input);
        // Unlike a fatal assertion inside a check, this one ends the whole test, so later cases do
        // not run after a graph error.
        ASSERT_EQ(plan.graph.error, "");
        c.check(plan);
    }
}

// Writes the input's bytes as decimal numbers in memory order, such as 1,0,1, so that the input of
// a failing sweep step can be rebuilt. std::to_string promotes each byte to int and prints its
// number, not a character.
std::string Describe(const DisplayEffectPlanInput& input) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&input);
    std::string text;
    for (std::size_t k = 0; k < sizeof(input); ++k) {
        text += std::to_string(bytes[k]) + (k + 1 < sizeof(input) ? "," : "");
    }
    return text;
}

// The passes whose barriers the sweep plans. Guides and Outline can be enabled as well but are not
// in this list.
constexpr DisplayEffectPass kBarrierPlannedPasses[] = {
    P::Motion, P::AmbientOcclusion, P::HiZ, P::WorkingColor, P::Reflections, P::Composite, P::GlobalIllumination,
    P::TAA,    P::TemporalUpscaler, P::NIS, P::SMAA,         P::Scanout,     P::SceneComposition};

TEST(DisplayEffectPlanTest, SeededSweepCompilesAndPlansEveryEnabledPass) {
    // The seed is fixed and values come from the raw generator by modulo, without a library
    // distribution, so every standard library gives the same inputs. Adding, removing or moving a
    // draw changes the inputs that follow it.
    std::mt19937_64 random(0x5EED0054u);
    auto flag = [&random] { return static_cast<std::uint8_t>(random() & 1); };
    auto below = [&random](unsigned n) { return static_cast<std::uint8_t>(random() % n); };
    for (int i = 0; i < 100'000; ++i) {
        DisplayEffectPlanInput in;
        // One input in eight presents directly. That setting reduces the plan to Scanout, so an
        // even chance would spend half the sweep on the same graph.
        in.direct_presentation = below(8) == 0 ? 1 : 0;
        in.scene_image = flag();
        in.camera_present = flag();
        in.camera_view_valid = flag();
        in.smaa_available = flag();
        in.force_taa = flag();
        in.force_motion = flag();
        // The modulus bounds the value: below(4) gives modes 0 to 3. An enumerator added later is
        // reached only if its modulus grows too.
        in.ambient_occlusion_mode = static_cast<AmbientOcclusionMode>(below(4));
        in.mxao_temporal = flag();
        in.mxao_geometry_normals = flag();
        in.reflection_mode = static_cast<ReflectionMode>(below(3));
        in.global_illumination_available = flag();
        in.global_illumination_specular = flag();
        in.screen_space_global_illumination = flag();
        in.toon_mode = static_cast<ToonMode>(below(3));
        in.toon_outline = flag();
        in.antialiasing_mode = static_cast<AntiAliasingMode>(below(6));
        in.upscaler_provider = static_cast<UpscalerProvider>(below(4));
        in.upscaler_available = flag();
        in.guide_diagnostic_view = flag();
        in.copy_destination = flag();
        in.copy_temporal_allowed = flag();
        in.scene_fully_resolved = flag();
        in.scene_target_color_available = flag();
        // Seven inputs in eight keep purpose 0 and leave the effects on. The second draw happens
        // only for the others and can itself give 0.
        in.composition_purpose = below(8) == 0 ? below(256) : 0;

        const DisplayEffectPlan plan = BuildDisplayEffectPlan(in);
        // The sweep stops at the first failure, and the message carries both the step and the
        // input's bytes.
        ASSERT_EQ(plan.graph.error, "") << "input " << i << " " << Describe(in);
        for (const auto pass : kBarrierPlannedPasses) {
            // Only enabled passes are planned, because a pass absent from the graph has no uses to
            // derive barriers from.
            if (plan.Enabled(pass)) {
                ASSERT_TRUE(BuildEffectPassBarrierPlan(plan.graph, DisplayEffectPassName(pass)).Valid())
                    << "input " << i << " pass " << DisplayEffectPassName(pass);
            }
        }
        // The flags must describe the final graph and not the request. An effect that was asked
        // for but projected away or suppressed has to read false, as ambient occlusion does in the
        // resolved example.
        ASSERT_EQ(plan.ambient_occlusion, plan.Enabled(P::AmbientOcclusion)) << "input " << i;
        ASSERT_EQ(plan.outline, plan.Enabled(P::Outline)) << "input " << i;
        ASSERT_EQ(plan.reflections, plan.Enabled(P::Reflections)) << "input " << i;
        ASSERT_EQ(plan.global_illumination, plan.Enabled(P::GlobalIllumination)) << "input " << i;
        ASSERT_EQ(plan.temporal_aa, plan.Enabled(P::TAA)) << "input " << i;
        ASSERT_EQ(plan.smaa, plan.Enabled(P::SMAA)) << "input " << i;
        ASSERT_EQ(plan.nis, plan.Enabled(P::NIS)) << "input " << i;
        ASSERT_EQ(plan.temporal_upscaler, plan.Enabled(P::TemporalUpscaler)) << "input " << i;
        ASSERT_EQ(plan.motion_vectors, plan.Enabled(P::Motion)) << "input " << i;
        // The equality works both ways: neither flag may be set without the upscaler pass, and an
        // upscaler pass for either provider must set one of them.
        ASSERT_EQ(plan.fsr || plan.dlss, plan.temporal_upscaler && (in.upscaler_provider == UpscalerProvider::FSR ||
                                                                     in.upscaler_provider == UpscalerProvider::DLSS))
            << "input " << i;
        // Whatever the switches, the frame needs somewhere to go: the window through Scanout or
        // the copy through SceneComposition.
        ASSERT_EQ(plan.Enabled(P::Scanout) || plan.Enabled(P::SceneComposition), true) << "input " << i;
    }
}

}  // namespace
