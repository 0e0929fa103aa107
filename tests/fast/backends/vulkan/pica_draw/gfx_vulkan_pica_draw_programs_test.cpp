// The shader stages of a native draw: the request built from the draw, the effects it is resolved under,
// its guide roles reaching the scene-domain overlays through the pipeline cache, the program table and
// the pipeline choice over stand-in services.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "tavro_test/test_program_child.h"
#include "generated_fragment_support.h"

namespace Fast {
namespace {

using Renderer3ds::NativePicaShaderProgram;
using Renderer3ds::NativePicaUberUnavailable;
using Renderer3ds::PicaDevicePipelineRecord;
using Renderer3ds::PicaDrawView;
using Tavro::PicaShaderPipelineResult;
using Feature = Tavro::PicaShaderInstrumentationFeature;

const std::string kVertex = "layout(location=0) in vec4 a;\nvoid main() {\n    gl_Position = a;\n}\n";

// Every effect a draw of the scene could take.
Tavro::EffectsSettings AllEffects() {
    Tavro::EffectsSettings effects;
    effects.SurfaceLighting = Tavro::SurfaceLightingMode::PerPixel;
    effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    effects.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::ScreenSpaceGI;
    effects.Reflections.Mode = Tavro::ReflectionMode::HiZ;
    effects.Toon.Mode = Tavro::ToonMode::PicaMaterial;
    effects.Toon.OutlineEnabled = true;
    effects.PointShadows.Mode = Tavro::PointShadowMode::CubeMaps;
    return effects;
}

struct SceneDraw {
    std::string fragment;
    PicaDrawView view;

    SceneDraw() {
        fragment = fragment_shader_test::GenerateFragment([](fragment_shader_test::Fixture& f) { f.PassThrough(0); },
                                                          &view.fragment_hook_layout);
        view.vertex_source = kVertex;
        view.vertex_shader_key = 0x1111;
        view.fragment_source = fragment;
        view.fragment_shader_key = 0x2222;
        view.width = 400;
        view.height = 240;
        view.composition_domain = 1;
        view.composition_layer = 1;
        view.depth_test_enabled = true;
        view.depth_write_enabled = true;
        view.color_write_mask = 0xF;
    }
    // A blended draw of the transparent world that writes no depth.
    void Blend() {
        view.composition_layer = 2;
        view.depth_write_enabled = false;
        view.blend_enabled = true;
        view.blend_source_color = 6;
        view.blend_destination_color = 7;
    }
};

NativePicaShaderDrawInputs LitInputs() {
    NativePicaShaderDrawInputs inputs;
    inputs.perspective = true;
    inputs.surface_lighting_built = true;
    inputs.temporal_effects = true;
    inputs.directional_shadow_receiver = true;
    inputs.point_shadow_lighting = true;
    return inputs;
}

TEST(NativePicaShaderRequest, EffectsOffCarriesNoTemporalByteAndResolvesNoFeature) {
    SceneDraw draw;
    for (const bool flush : {true, false}) {
        NativePicaShaderDrawInputs inputs = LitInputs();
        inputs.dependency_flush = flush;
        inputs.native_fidelity = !flush;
        const Tavro::EffectsSettings frame = AllEffects();
        const Tavro::EffectsSettings& effects = NativePicaShaderEffects(frame, inputs);
        EXPECT_EQ(&effects, &NativePicaMemoryEffects());
        const auto request = BuildNativePicaShaderPipelineRequest(draw.view, inputs, effects);
        EXPECT_EQ(request.effects_off, 1);
        EXPECT_EQ(request.temporal_effects, 0);
        EXPECT_EQ(Tavro::ResolvePicaDrawInstrumentationFeatures(request, effects), 0u) << flush;
        EXPECT_EQ(request.scene_domain, Tavro::PicaSceneDomainOverlays{});
        // The same draw of a presentation frame asks for more.
        const auto presented = BuildNativePicaShaderPipelineRequest(draw.view, LitInputs(), frame);
        EXPECT_EQ(presented.effects_off, 0);
        EXPECT_EQ(presented.temporal_effects, 1);
        EXPECT_NE(Tavro::ResolvePicaDrawInstrumentationFeatures(presented, frame), 0u);
    }
    const Tavro::EffectsSettings& off = NativePicaMemoryEffects();
    EXPECT_EQ(off.SurfaceLighting, Tavro::SurfaceLightingMode::Native);
    EXPECT_EQ(off.AO.Mode, Tavro::AmbientOcclusionMode::Off);
    EXPECT_EQ(off.Toon.Mode, Tavro::ToonMode::Off);
    EXPECT_EQ(off.Reflections.Mode, Tavro::ReflectionMode::Off);
    EXPECT_EQ(off.GlobalIllumination.Mode, Tavro::GlobalIlluminationMode::Off);
}

TEST(NativePicaShaderRequest, CarriesTheDrawAndItsClassification) {
    SceneDraw draw;
    draw.view.fragment_operation_mode = 0;
    draw.view.depth_compare = 5;
    draw.view.blend_constant = {0.25f, 0.5f, 0.75f, 1.0f};
    draw.view.vertex_source_identity = Tavro::IdentifyPicaAotShaderSource(kVertex);
    NativePicaShaderDrawInputs inputs = LitInputs();
    inputs.reflection = Tavro::PicaReflectionMaterialValues{0.4f, 0.6f};
    inputs.material_word = {1, 1, 0, 1};
    inputs.relief_unit = 2;
    const auto request = BuildNativePicaShaderPipelineRequest(draw.view, inputs, AllEffects());
    EXPECT_EQ(request.vertex_source, kVertex);
    EXPECT_EQ(request.fragment_shader_identity, 0x2222u);
    EXPECT_EQ(request.framebuffer_width, 400);
    EXPECT_EQ(request.depth_compare, 5);
    EXPECT_EQ(request.blend.constant_color[2], 0.75f);
    EXPECT_EQ(request.blend.destination_color_factor, 0);
    EXPECT_EQ(request.perspective, 1);
    EXPECT_EQ(request.directional_shadow_receiver, 1);
    EXPECT_EQ(request.point_shadow_receiver, 1);
    EXPECT_EQ(request.reflection_material_present, 1);
    EXPECT_EQ(request.reflection_roughness, 0.6f);
    EXPECT_EQ(request.vertex_source_identity, draw.view.vertex_source_identity);
    EXPECT_EQ(request.material_word, (std::array<std::uint8_t, 4>{1, 1, 0, 1}));
    EXPECT_EQ(request.relief_unit, 2);
    EXPECT_EQ(request.color_target, 1);
    EXPECT_EQ(request.outline_canvas, 0);

    inputs.surface_lighting_built = false;  // point shadows reach only surface-lit draws
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(draw.view, inputs, AllEffects()).point_shadow_receiver, 0);
}

TEST(NativePicaShaderRequest, WaterFlagFollowsTheSurfaceAndTheLightingPath) {
    SceneDraw draw;
    struct Case {
        bool matched, catalogued, unlit, isolated, water;
    } cases[] = {{false, false, false, false, false}, {true, false, false, false, true},
                 {false, true, false, false, true},   {false, false, true, false, true},
                 {false, false, false, true, true}};
    for (const Case& c : cases) {
        NativePicaShaderDrawInputs inputs;
        inputs.water_matched = c.matched;
        inputs.water_catalogued = c.catalogued;
        inputs.unlit_per_pixel = c.unlit;
        inputs.isolated = c.isolated;
        const auto request = BuildNativePicaShaderPipelineRequest(draw.view, inputs, AllEffects());
        EXPECT_EQ(request.water, c.water ? 1 : 0);
        EXPECT_EQ(request.isolated, c.isolated ? 1 : 0);
    }
}

TEST(NativePicaShaderRequest, GuideRolesComeFromTheDraw) {
    SceneDraw draw;
    const Tavro::EffectsSettings effects = AllEffects();
    PicaDrawView shadow = draw.view;
    shadow.fragment_operation_mode = 3;
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(shadow, LitInputs(), effects).color_target, 0);
    PicaDrawView masked = draw.view;
    masked.color_write_mask = 0;
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(masked, LitInputs(), effects).color_target, 0);

    PicaDrawView sky = draw.view;
    sky.composition_layer = 3;
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(sky, LitInputs(), effects).outline_canvas, 1);
    sky.composition_domain = 2;
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(sky, LitInputs(), effects).outline_canvas, 0);

    // A blended scene draw asks for the overlays of every guide its features write.
    draw.Blend();
    const auto blended = BuildNativePicaShaderPipelineRequest(draw.view, LitInputs(), effects);
    EXPECT_EQ(blended.scene_domain, (Tavro::PicaSceneDomainOverlays{1, 1, 1}));
    Tavro::EffectsSettings noAo = effects;
    noAo.AO.Mode = Tavro::AmbientOcclusionMode::Off;
    noAo.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::Off;
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(draw.view, LitInputs(), noAo).scene_domain,
              (Tavro::PicaSceneDomainOverlays{0, 1, 0}));
    PicaDrawView ui = draw.view;
    ui.composition_domain = 2;
    EXPECT_EQ(BuildNativePicaShaderPipelineRequest(ui, LitInputs(), effects).scene_domain,
              Tavro::PicaSceneDomainOverlays{});
}

TEST(NativePicaShaderRequest, ABlendedSceneDrawReachesTheOverlaysThroughTheCache) {
    SceneDraw draw;
    draw.Blend();
    Tavro::EffectsSettings effects;
    effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    Tavro::PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    NativePicaShaderDrawInputs inputs;
    inputs.perspective = true;
    const auto request = BuildNativePicaShaderPipelineRequest(draw.view, inputs, effects);
    ASSERT_EQ(request.scene_domain, (Tavro::PicaSceneDomainOverlays{1, 1, 0}));
    const PicaShaderPipelineResult& result = cache.Resolve(request, effects);
    ASSERT_TRUE(Tavro::HasFeature(result.applied_features, Feature::SceneDomainGuides));
    const auto& layout = result.fragment_outcome.output_layout;
    EXPECT_EQ(layout.scene_domain_blended_overlay, 1);
    EXPECT_EQ(layout.scene_domain_normal_overlay, 1);
    EXPECT_EQ(layout.scene_domain_ambient_overlay, 1);
    EXPECT_EQ(layout.scene_domain_transparent_depth_overlay, 1);
    EXPECT_NE(result.fragment_source.find("TAVRO_SCENE_DOMAIN_NORMAL_OVERLAY"), std::string::npos);

    // Without the draw's roles the same draw gets no overlay, and never the variant above.
    auto bare = request;
    bare.scene_domain = {};
    const PicaShaderPipelineResult& plain = cache.Resolve(bare, effects);
    EXPECT_EQ(plain.fragment_outcome.output_layout.scene_domain_normal_overlay, 0);
    EXPECT_NE(plain.fragment_source, result.fragment_source);
    EXPECT_EQ(cache.Stats().instrumented_entries, 2u);

    // An isolated draw is its own variant too.
    auto isolated = request;
    isolated.isolated = 1;
    bool hit = true;
    cache.Resolve(isolated, effects, &hit);
    EXPECT_FALSE(hit);
}

// --- programs ---

PicaShaderPipelineResult Result(const std::string& vertex, const std::string& fragment) {
    PicaShaderPipelineResult result;
    result.vertex_source = vertex;
    result.vertex_shader_identity = 0x10;
    result.vertex_source_identity = Tavro::IdentifyPicaAotShaderSource(vertex);
    result.fragment_source = fragment;
    result.fragment_shader_identity = 0x20;
    result.fragment_source_identity = Tavro::IdentifyPicaAotShaderSource(fragment);
    return result;
}

struct ProgramFixture {
    Renderer3ds::NativePicaProgramTables tables;
    NativePicaProgramCounters counters;
    NativePicaProgramServices services;
    int compiled = 0;
    PicaDrawView view;

    ProgramFixture() {
        services.resolve = [this](std::string_view, Tavro::PicaAotShaderStage, bool, const char*) {
            ++compiled;
            return std::vector<std::uint32_t>{0x07230203u, 0, 0, 0, 0};
        };
        view.identity.schema_version = 3;
    }
};

TEST(NativePicaDrawPrograms, EqualEffectiveIdentitiesShareAProgram) {
    ProgramFixture fixture;
    const PicaShaderPipelineResult first = Result(kVertex, "void main() {}\n");
    PicaShaderPipelineResult second = first;
    second.vertex_shader_identity = 0x99;  // another generated pair with the same effective texts
    second.fragment_shader_identity = 0x98;
    bool created = false;
    NativePicaShaderProgram& a =
        FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, first, fixture.services, fixture.counters, &created);
    EXPECT_TRUE(created);
    NativePicaShaderProgram& b = FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, second,
                                                                  fixture.services, fixture.counters, &created);
    EXPECT_FALSE(created);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(fixture.compiled, 1);
    EXPECT_EQ(a.preparation, nullptr);  // adopted at once without a queue
    EXPECT_EQ(a.vertex_spirv.size(), 5u);

    // Another domain, schema or bridge state is another program.
    second.domain = Tavro::PicaShaderDomain::Instrumented;
    EXPECT_NE(&FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, second, fixture.services, fixture.counters),
              &a);
    fixture.view.identity.schema_version = 4;
    EXPECT_NE(&FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, first, fixture.services, fixture.counters),
              &a);
    EXPECT_EQ(fixture.tables.canonical.size(), 2u);
    EXPECT_EQ(fixture.tables.instrumented.size(), 1u);
}

TEST(NativePicaDrawPrograms, AMissingEffectiveIdentityIsRefusedEvenWithAPartialMatch) {
    ProgramFixture fixture;
    const PicaShaderPipelineResult complete = Result(kVertex, "void main() {}\n");
    FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, complete, fixture.services, fixture.counters);
    for (int member = 0; member < 6; ++member) {
        PicaShaderPipelineResult missing = complete;
        auto& identity = member < 3 ? missing.vertex_source_identity : missing.fragment_source_identity;
        (member % 3 == 0 ? identity.hash_a : member % 3 == 1 ? identity.hash_b : identity.source_length) = 0;
        try {
            FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, missing, fixture.services, fixture.counters);
            ADD_FAILURE() << member;
        } catch (const std::invalid_argument& refusal) {
            EXPECT_STREQ(refusal.what(), "shader modules require effective source identities");
        }
    }
    EXPECT_EQ(fixture.tables.canonical.size(), 1u);
}

TEST(NativePicaDrawPrograms, AMatchingVertexArtifactSparesTheVertexCompile) {
    ProgramFixture fixture;
    const PicaShaderPipelineResult result = Result(kVertex, "void main() {}\n");
    const auto identity = Tavro::IdentifyPicaAotShaderSource(kVertex);
    const std::vector<std::uint32_t> words{0x07230203u, 1, 2, 3, 4, 5};
    const std::vector<std::uint32_t> notSpirv{0x12345678u, 1, 2, 3, 4, 5};
    const std::array<Renderer3ds::PicaVertexArtifact, 3> artifacts{{
        {identity.hash_a, identity.hash_b, identity.source_length, notSpirv.data(), notSpirv.size()},
        {identity.hash_a, identity.hash_b, identity.source_length + 1, words.data(), words.size()},
        {identity.hash_a, identity.hash_b, identity.source_length, words.data(), words.size()},
    }};
    EXPECT_EQ(FindNativePicaVertexArtifact(artifacts, kVertex), &artifacts[2]);
    EXPECT_EQ(FindNativePicaVertexArtifact(std::span(artifacts).first(2), kVertex), nullptr);
    fixture.view.title_vertex_artifacts = artifacts;
    const NativePicaShaderProgram& program =
        FindOrCreateNativePicaDrawProgram(fixture.tables, fixture.view, result, fixture.services, fixture.counters);
    EXPECT_EQ(program.vertex_spirv, words);
    EXPECT_EQ(fixture.counters.prebuilt_vertex_hits.load(), 1u);
    EXPECT_EQ(fixture.compiled, 0);
    EXPECT_EQ(program.preparation, nullptr);
}

TEST(NativePicaDrawPrograms, AQueuedPreparationIsCountedAndAdoptedLater) {
    ProgramFixture fixture;
    Renderer3ds::PicaPreparationQueue queue(1);
    fixture.services.queue = &queue;
    fixture.services.bridge_available = true;
    NativePicaShaderProgram& program = FindOrCreateNativePicaDrawProgram(
        fixture.tables, fixture.view, Result(kVertex, "void main() {}\n"), fixture.services, fixture.counters);
    EXPECT_EQ(fixture.counters.queued_preparations, 1u);
    ASSERT_NE(program.preparation, nullptr);
    EXPECT_TRUE(program.preparation->prepare_nri_fragment);
    EXPECT_EQ(program.preparation->label, "native_pica_16_32");
    EXPECT_EQ(program.preparation->descriptor_schema, 3u);
    EXPECT_TRUE(Renderer3ds::AdoptNativePicaProgram(program, true, {}));
    EXPECT_EQ(program.vertex_spirv.size(), 5u);
}

// --- pipeline choice ---

struct PipelineCall {
    std::string fragment;
    bool uber_program;
    NativePicaPipelineAsk ask;
};

struct PipelineFixture {
    SceneDraw draw;
    PicaShaderPipelineResult result = Result(kVertex, "void main() {}\n");
    NativePicaShaderProgram program;
    NativePicaShaderProgram uber;
    PicaDevicePipelineRecord own;
    PicaDevicePipelineRecord blocking;
    PicaDevicePipelineRecord uberRecord;
    bool ready = true;           // the own program's preparation has finished
    bool ownPending = false;     // the own pipeline is still being made
    bool uberOwned = true;       // the bridge owns the uber pipeline
    NativePicaUberUnavailable uberReason = NativePicaUberUnavailable::NotPaired;
    bool uberAvailable = true;
    std::vector<PipelineCall> calls;
    std::vector<std::string> lines;
    NativePicaPipelineServices services;
    NativePicaPipelineCounters counters;

    PipelineFixture() {
        services.adopt = [this](NativePicaShaderProgram&, bool wait) { return wait || ready; };
        services.pipeline = [this](const PicaDrawView& v, NativePicaShaderProgram& p, const NativePicaPipelineAsk& ask,
                                   bool* pending) -> const PicaDevicePipelineRecord* {
            calls.push_back({std::string(v.fragment_source), &p == &uber, ask});
            if (pending != nullptr) *pending = false;
            if (&p == &uber) return uberOwned ? &uberRecord : nullptr;
            if (ask.acquisition == NativePicaDrawAcquisition::Polling && ownPending) {
                *pending = true;
                return nullptr;
            }
            return ask.acquisition == NativePicaDrawAcquisition::Blocking ? &blocking : &own;
        };
        services.resolve_uber = [this](const PicaShaderPipelineResult&, const PicaDrawView&,
                                       NativePicaUberUnavailable* reason) -> NativePicaShaderProgram* {
            *reason = uberReason;
            return uberAvailable ? &uber : nullptr;
        };
        services.has_queue = true;
        services.diagnostic = [this](const std::string& line) { lines.push_back(line); };
        draw.view.uber_fragment_source = "uber";
        draw.view.uber_fragment_key = 0x77;
    }
    NativePicaPipelineChoice Choose() {
        return ChooseNativePicaDrawPipeline(draw.view, NativePicaPipelineView(draw.view, result), result, program,
                                            services, counters);
    }
};

TEST(NativePicaPipelineChoice, AReadyProgramUsesItsOwnPipeline) {
    PipelineFixture f;
    const NativePicaPipelineChoice choice = f.Choose();
    EXPECT_EQ(choice.pipeline, &f.own);
    EXPECT_FALSE(choice.uber);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_TRUE(f.calls[0].ask.specialised);
    EXPECT_EQ(f.calls[0].ask.acquisition, NativePicaDrawAcquisition::Polling);
    EXPECT_EQ(f.calls[0].fragment, "void main() {}\n");  // the result's text, not the view's
    EXPECT_EQ(f.counters.specialised_draws, 1u);
    EXPECT_EQ(f.counters.blocking_draws, 0u);

    f.services.has_queue = false;  // without a queue the lookup waits
    f.calls.clear();
    f.Choose();
    EXPECT_EQ(f.calls[0].ask.acquisition, NativePicaDrawAcquisition::Blocking);
}

TEST(NativePicaPipelineChoice, UberModeNeverTriesTheSpecialisedPipeline) {
    PipelineFixture f;
    f.services.uber_mode = true;
    f.draw.view.uber_fragment_source = {};  // no uber fragment: the blocking fallback
    const NativePicaPipelineChoice choice = f.Choose();
    EXPECT_EQ(choice.pipeline, &f.blocking);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].ask.acquisition, NativePicaDrawAcquisition::Blocking);
    EXPECT_EQ(f.counters.specialised_draws, 0u);
    EXPECT_EQ(f.counters.blocking_draws, 1u);
    EXPECT_EQ(f.counters.uber_unavailable_draws[0], 0u);  // not counted without always-available programs
    EXPECT_TRUE(f.lines.empty());
}

TEST(NativePicaPipelineChoice, AnUnownedUberPipelineFallsBackUnderReasonFour) {
    PipelineFixture f;
    f.services.uses_always_available = true;
    f.ownPending = true;
    f.uberOwned = false;
    const NativePicaPipelineChoice choice = f.Choose();
    EXPECT_EQ(choice.pipeline, &f.blocking);
    EXPECT_FALSE(choice.uber);
    EXPECT_EQ(f.counters.uber_unavailable_draws[4], 1u);
    EXPECT_EQ(f.counters.blocking_draws, 1u);
    ASSERT_EQ(f.calls.size(), 3u);  // own (pending), uber (owned only), blocking
    EXPECT_TRUE(f.calls[1].uber_program);
    EXPECT_EQ(f.calls[1].fragment, "uber");
    EXPECT_EQ(f.calls[1].ask.acquisition, NativePicaDrawAcquisition::OwnedOnly);
    EXPECT_FALSE(f.calls[1].ask.specialised);
    EXPECT_TRUE(f.lines.empty());  // only reason 0 is printed

    f.uberOwned = true;  // once the bridge owns it the uber pipeline serves
    f.result.fragment_outcome.effect_decisions = 0x1041;
    f.calls.clear();
    const NativePicaPipelineChoice served = f.Choose();
    EXPECT_EQ(served.pipeline, &f.uberRecord);
    EXPECT_EQ(served.program, &f.uber);
    EXPECT_TRUE(served.uber);
    EXPECT_EQ(served.view.fragment_shader_key, 0x77u);
    EXPECT_EQ(f.counters.uber_draws, 1u);
    EXPECT_EQ(f.counters.uber_decision_draws, (std::array<std::uint64_t, 4>{1, 0, 1, 1}));
    EXPECT_EQ(f.counters.blocking_draws, 1u);
}

TEST(NativePicaPipelineChoice, UnpairedDrawsAreCountedAndPrintedEveryTime) {
    PipelineFixture f;
    f.services.uses_always_available = true;
    f.ready = false;
    f.uberAvailable = false;
    f.uberReason = NativePicaUberUnavailable::NoVertexArtifact;
    f.Choose();
    EXPECT_EQ(f.counters.uber_unavailable_draws[1], 1u);
    EXPECT_TRUE(f.lines.empty());
    f.draw.view.uber_fragment_source = {};
    for (int i = 0; i < 30; ++i) f.Choose();
    EXPECT_EQ(f.counters.uber_unavailable_draws[0], 30u);
    EXPECT_EQ(f.lines.size(), 30u);  // no line limit
    EXPECT_EQ(f.lines[0], FormatNativePicaUberNoPairLine(f.draw.view, false, f.result.requested_features));
}

TEST(NativePicaPipelineChoice, TheCoveragePipelineFollowsTheChoice) {
    PipelineFixture f;
    NativePicaPipelineChoice choice = f.Choose();
    f.calls.clear();
    EXPECT_EQ(NativePicaDrawCoveragePipeline(choice, f.result, false, f.services), nullptr);
    EXPECT_TRUE(f.calls.empty());
    f.result.fragment_outcome.outline_coverage = 1;
    NativePicaDrawCoveragePipeline(choice, f.result, false, f.services);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_TRUE(f.calls[0].ask.coverage);
    EXPECT_TRUE(f.calls[0].ask.specialised);
    EXPECT_TRUE(f.calls[0].ask.vulkan_required);
    EXPECT_EQ(f.calls[0].ask.acquisition, NativePicaDrawAcquisition::Blocking);

    choice.uber = true;
    choice.program = &f.uber;
    NativePicaDrawCoveragePipeline(choice, f.result, true, f.services);
    EXPECT_TRUE(f.calls[1].uber_program);
    EXPECT_FALSE(f.calls[1].ask.specialised);
    EXPECT_FALSE(f.calls[1].ask.vulkan_required);
    EXPECT_EQ(f.calls[1].ask.acquisition, NativePicaDrawAcquisition::OwnedOnly);
}

TEST(NativePicaPipelineChoice, TheDiagnosticLineAndItsSwitch) {
    PicaDrawView view;
    view.fragment_shader_key = 0xABCDEF;
    const std::string fragment(37, 'x');
    view.fragment_source = fragment;
    view.composition_domain = 1;
    view.fragment_operation_mode = 3;
    EXPECT_EQ(FormatNativePicaUberNoPairLine(view, true, 0x1800),
              "CORVANE_UBER_NO_PAIR fragment=0000000000abcdef bytes=37 domain=1 op=3 memory_only=1 requested=00001800\n");
    EXPECT_TRUE(NativePicaUberDiagnosticsSwitch("1"));
    EXPECT_TRUE(NativePicaUberDiagnosticsSwitch("1 "));
    EXPECT_FALSE(NativePicaUberDiagnosticsSwitch("01"));
    EXPECT_FALSE(NativePicaUberDiagnosticsSwitch(""));
    EXPECT_FALSE(NativePicaUberDiagnosticsSwitch(nullptr));
}

// The switch is read once per process: the child changes the variable after the first read.
TEST(NativePicaUberDiagnostics, SwitchChild) {
    if (std::getenv("TAVRO_TEST_UBER_DIAGNOSTICS_CHILD") == nullptr) GTEST_SKIP() << "runs in the child";
    const bool first = NativePicaUberDiagnosticsEnabled();
    setenv("CORVANE_UBER_DIAGNOSTICS", first ? "0" : "1", 1);
    EXPECT_EQ(NativePicaUberDiagnosticsEnabled(), first);
    std::printf("uber_diagnostics=%d\n", first ? 1 : 0);
}

TEST(NativePicaUberDiagnostics, IsReadOncePerProcessFromItsFirstCharacter) {
    for (const auto& [value, on] : {std::pair{"1", 1}, std::pair{"1x", 1}, std::pair{"01", 0}, std::pair{"", 0}}) {
        const tavro_test::ChildResult child = tavro_test::RunTestChild(
            "NativePicaUberDiagnostics.SwitchChild",
            {"TAVRO_TEST_UBER_DIAGNOSTICS_CHILD=1", std::string("CORVANE_UBER_DIAGNOSTICS=") + value},
            {"CORVANE_UBER_DIAGNOSTICS="});
        ASSERT_TRUE(child.passed) << child.output;
        EXPECT_NE(child.output.find("uber_diagnostics=" + std::to_string(on) + "\n"), std::string::npos)
            << value << child.output;
    }
}

}  // namespace
}  // namespace Fast
