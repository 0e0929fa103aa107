/*
 * Drives PicaShaderPipelineCache through its public calls: BeginFrame announces a settings
 * revision, Resolve turns a request plus effects into a result, and Stats exposes the counters
 * that show which work was done. Most tests start from SceneRequest, change a few fields, and then
 * read the hit flag, the result and the counters together. TestBuilder stands in for the fragment
 * instrumentation step, so the number and content of its recorded inputs tell whether a variant
 * was built or reused and what the cache asked for. Refusals arrive as logic_error exceptions,
 * which ResolveError turns into comparable text.
 */
#include "fast/backends/vulkan_pica/pica_shader_pipeline_cache.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "pica_shader_pipeline_test_support.h"

namespace {

using namespace Fast::Tavro;
using pipeline_cache_test::kFragmentText;
using pipeline_cache_test::kVertexText;
using pipeline_cache_test::SceneRequest;
using pipeline_cache_test::TypedHooks;

// Appends a comment and reports every feature applied; remembers what it was asked.
struct TestBuilder {
    // The returned callable captures this, so the TestBuilder has to stay at its address and
    // outlive the cache that may call it. Declaring the builder before the cache gives that order,
    // because locals are destroyed in reverse.
    PicaFragmentInstrumentationBuilder Function() {
        return [this](const PicaFragmentInstrumentationInput& input) {
            inputs.push_back(input);
            PicaFragmentInstrumentationOutput output;
            output.source = std::string(input.source) + "// instrumented\n";
            // The XOR gives an identity that differs from the input's and is still predictable, so
            // a test can tell a builder-supplied identity from one passed straight through.
            output.shader_identity = input.shader_identity ^ 0xABCD;
            // Echoing the requested bits makes applied equal to requested in the builder's report.
            // A difference seen in a result therefore comes from the cache.
            output.applied_features = input.features;
            // This value and the outline trace below are arbitrary markers that tests look for in
            // the result, to prove the builder's report is carried over.
            output.toon_classification = 4;
            output.hooks_supplied = 1;
            output.outcome.outline_trace = 7;
            return output;
        };
    }
    std::vector<PicaFragmentInstrumentationInput> inputs;
};

// Only the toon mode departs from the defaults, which is enough to request feature bit 0x1 and so
// bring the fragment builder into play.
EffectsSettings ToonEffects() {
    EffectsSettings effects;
    effects.Toon.Mode = ToonMode::PicaMaterial;
    return effects;
}

// Returns the exception text, or an empty string when Resolve succeeds. Only logic_error and types
// derived from it are caught; anything else escapes and fails the test that called this.
std::string ResolveError(PicaShaderPipelineCache& cache, const PicaShaderPipelineRequest& request,
                         const EffectsSettings& effects = {}) {
    try {
        cache.Resolve(request, effects);
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return "";
}

TEST(PicaShaderPipelineCache, CanonicalPairIsAuditedOnceAndThenHits) {
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    const PicaShaderPipelineRequest request = SceneRequest();
    // Preset to the opposite of the expected value, so a Resolve that left the flag unwritten
    // would fail the check.
    bool hit = true;
    const PicaShaderPipelineResult& first = cache.Resolve(request, {}, &hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(first.domain, PicaShaderDomain::Canonical);
    EXPECT_EQ(first.vertex_source, kVertexText);
    EXPECT_EQ(first.fragment_source, kFragmentText);
    EXPECT_EQ(first.fragment_source_identity, IdentifyPicaAotShaderSource(kFragmentText));
    EXPECT_EQ(first.typed_fragment_hooks, 0);
    // The request carried no typed hooks, yet the result holds hooks that fit the text: they come
    // from the one compatibility analysis counted below.
    EXPECT_TRUE(first.fragment_hooks.ValidFor(kFragmentText));

    const PicaShaderPipelineResult& second = cache.Resolve(request, {}, &hit);
    EXPECT_TRUE(hit);
    // Comparing addresses proves that the hit returns the stored entry itself and not an equal
    // copy.
    EXPECT_EQ(&first, &second);
    const PicaShaderPipelineCacheStats stats = cache.Stats();
    EXPECT_EQ(stats.canonical_entries, 1u);
    EXPECT_EQ(stats.instrumented_entries, 0u);
    // Two resolves but one audit and one analysis: the hit skips both.
    EXPECT_EQ(stats.output_audits, 1u);
    EXPECT_EQ(stats.compatibility_analyses, 1u);
    EXPECT_EQ(stats.output_contract_rejects, 0u);
}

TEST(PicaShaderPipelineCache, VariantsLiveUntilTheSettingsRevisionChanges) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    const EffectsSettings effects = ToonEffects();
    const PicaShaderPipelineRequest request = SceneRequest();
    bool hit = true;

    cache.BeginFrame(7);
    const PicaShaderPipelineResult& built = cache.Resolve(request, effects, &hit);
    EXPECT_FALSE(hit);
    // ASSERT and not EXPECT, because the next lines index the vector and must not run if it is
    // empty.
    ASSERT_EQ(builder.inputs.size(), 1u);
    EXPECT_EQ(builder.inputs[0].features, 0x1u);
    // Pointer equality: the builder sees the caller's own settings object, so effects has to stay
    // alive while a recorded input is in use.
    EXPECT_EQ(builder.inputs[0].toon_style, &effects.Toon);
    EXPECT_EQ(built.domain, PicaShaderDomain::Instrumented);
    EXPECT_EQ(built.requested_features, 0x1u);
    EXPECT_EQ(built.applied_features, 0x1u);
    EXPECT_EQ(built.fragment_source, kFragmentText + "// instrumented\n");
    // 0x2222 ^ 0xABCD is 0x89EF, the canonical identity passed through the test builder's XOR.
    EXPECT_EQ(built.fragment_shader_identity, 0x2222u ^ 0xABCD);
    // The source identity is taken from the instrumented text, not carried over from the canonical
    // one.
    EXPECT_EQ(built.fragment_source_identity, IdentifyPicaAotShaderSource(built.fragment_source));
    EXPECT_EQ(built.toon_classification, 4);
    EXPECT_EQ(built.fragment_outcome.outline_trace, 7);
    // The analysed hooks were not typed: the builder's report does not make them direct.
    EXPECT_EQ(built.direct_fragment_hooks, 0);

    cache.Resolve(request, effects, &hit);
    EXPECT_TRUE(hit);
    // Repeating revision 7 is not a change, so the variant survives the new frame at the same
    // address and the builder is not called again.
    cache.BeginFrame(7);
    const PicaShaderPipelineResult& kept = cache.Resolve(request, effects, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(&kept, &built);
    EXPECT_EQ(builder.inputs.size(), 1u);

    // Copied before the next BeginFrame, since that call drops the instrumented entries and the
    // reference built must not be read afterwards.
    const std::string builtFragment = built.fragment_source;
    cache.BeginFrame(8);
    // The count is already zero before any Resolve, so the drop happens in BeginFrame itself.
    EXPECT_EQ(cache.Stats().instrumented_entries, 0u);
    const PicaShaderPipelineResult& rebuilt = cache.Resolve(request, effects, &hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(builder.inputs.size(), 2u);
    EXPECT_EQ(rebuilt.fragment_source, builtFragment);
    // The canonical entry outlives the revision change; only the variant had to be rebuilt.
    EXPECT_EQ(cache.Stats().canonical_entries, 1u);
    EXPECT_EQ(cache.Stats().instrumented_entries, 1u);
}

TEST(PicaShaderPipelineCache, DrawStateSeparatesVariants) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    cache.BeginFrame(1);
    const EffectsSettings effects = ToonEffects();
    PicaShaderPipelineRequest request = SceneRequest();
    cache.Resolve(request, effects);
    // The changes accumulate on one request: the plain draw, then blending on, then blending on at
    // width 800. That makes three variants, and the later change to reflection strength adds none.
    request.blend.enabled = 1;
    cache.Resolve(request, effects);
    request.framebuffer_width = 800;
    cache.Resolve(request, effects);
    // Reflection values only count when a material is present.
    request.reflection_strength = 0.5f;
    bool hit = false;
    cache.Resolve(request, effects, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(builder.inputs.size(), 3u);
    EXPECT_EQ(cache.Stats().instrumented_entries, 3u);
}

TEST(PicaShaderPipelineCache, GuideRolesReachTheBuilderAndSeparateVariants) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    cache.BeginFrame(1);
    const EffectsSettings effects = ToonEffects();
    PicaShaderPipelineRequest request = SceneRequest();
    cache.Resolve(request, effects);
    ASSERT_EQ(builder.inputs.size(), 1u);
    EXPECT_EQ(builder.inputs[0].color_target, 1);  // a request that does not say writes a colour target
    // The order matters: the role at index i is checked against builder input i + 1, because input
    // 0 belongs to the unmodified request.
    const std::vector<std::function<void(PicaShaderPipelineRequest&)>> roles{
        [](auto& r) { r.color_target = 0; },       [](auto& r) { r.outline_canvas = 1; },
        [](auto& r) { r.outline_canvas_toon = 1; }, [](auto& r) { r.isolated = 1; },
        [](auto& r) { r.scene_domain.ambient = 1; }, [](auto& r) { r.scene_domain.normal = 1; },
        [](auto& r) { r.scene_domain.albedo = 1; }};
    for (const auto& role : roles) {
        // Each role is applied to a fresh copy, so a variant differs from the base request in
        // exactly one field and a miss can be blamed on that field.
        PicaShaderPipelineRequest changed = request;
        role(changed);
        bool hit = true;
        cache.Resolve(changed, effects, &hit);
        EXPECT_FALSE(hit);
    }
    // One base variant plus seven roles gives eight; a role left out of the variant key would have
    // produced a hit and a smaller count.
    ASSERT_EQ(builder.inputs.size(), 8u);
    EXPECT_EQ(builder.inputs[1].color_target, 0);
    EXPECT_EQ(builder.inputs[2].outline_canvas, 1);
    EXPECT_EQ(builder.inputs[3].outline_canvas_toon, 1);
    EXPECT_EQ(builder.inputs[4].isolated, 1);
    EXPECT_EQ(builder.inputs[5].scene_domain_ambient, 1);
    EXPECT_EQ(builder.inputs[6].scene_domain_normal, 1);
    EXPECT_EQ(builder.inputs[7].scene_domain_albedo, 1);
    EXPECT_EQ(cache.Stats().instrumented_entries, 8u);
}

TEST(PicaShaderPipelineCache, AdoptingTypedHooksGivesTheEntryANewIdentity) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    cache.BeginFrame(1);
    const EffectsSettings effects = ToonEffects();
    PicaShaderPipelineRequest request = SceneRequest();
    cache.Resolve(request, effects);
    ASSERT_EQ(builder.inputs.size(), 1u);

    // The canonical entry already exists at this point without typed hooks, so this request makes
    // the cache adopt hooks into an existing entry instead of creating one.
    request.fragment_hooks = TypedHooks(kFragmentText);
    bool hit = false;
    const PicaShaderPipelineResult& typed = cache.Resolve(request, effects, &hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(builder.inputs.size(), 2u);  // the variant of the untyped entry is not reused
    EXPECT_EQ(typed.typed_fragment_hooks, 1);
    EXPECT_EQ(typed.direct_fragment_hooks, 1);
    // Still one canonical entry and one audit: adoption updates the entry in place and does not
    // audit the text again.
    EXPECT_EQ(cache.Stats().canonical_entries, 1u);
    EXPECT_EQ(cache.Stats().output_audits, 1u);

    // Default effects lead to the canonical entry, which shows that the typed hooks were stored
    // there and not only in the variant.
    const PicaShaderPipelineResult& canonical = cache.Resolve(request, {}, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(canonical.typed_fragment_hooks, 1);
    // Sending the same typed hooks again does not change the identity a second time, so the
    // variant built above is found.
    cache.Resolve(request, effects, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(builder.inputs.size(), 2u);
}

TEST(PicaShaderPipelineCache, TypedHooksThatContradictTheAuditAreRefused) {
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    PicaShaderPipelineRequest request = SceneRequest();
    // The untyped resolve comes first so that an audited entry exists for the typed hooks to be
    // compared with.
    cache.Resolve(request, {});
    request.fragment_hooks = TypedHooks(kFragmentText);
    // Only the declared output locations are altered, so the refusal below comes from their
    // disagreement with the audit.
    request.fragment_hooks.output_contract.output_locations = 0x3;
    EXPECT_EQ(ResolveError(cache, request), "typed PICA fragment hooks contradict audited native outputs");
    EXPECT_EQ(cache.Stats().output_contract_rejects, 1u);
    // The entry stays untyped and usable.
    request.fragment_hooks = {};
    EXPECT_EQ(cache.Resolve(request, {}).typed_fragment_hooks, 0);
}

TEST(PicaShaderPipelineCache, FirstSightRefusals) {
    const std::string prologue = "layout(location=0) out vec4 pica_color;\n";
    const std::string twoOutputs = prologue + "layout(location=1) out vec4 extra;\nvoid main() {\n}\n";
    const std::string colourAtOne = "layout(location=1) out vec4 pica_color;\nvoid main() {\n}\n";
    const std::string kOutputs = "canonical PICA fragment shader violates native color/depth output ownership";
    // The mutate member is a plain function pointer, so the lambdas in the table must not capture
    // anything. The rejects member is the expected output contract count, which identity
    // mismatches leave at zero.
    struct Case {
        const char* name;
        std::string fragment;
        void (*mutate)(PicaShaderPipelineRequest&);
        std::string message;
        std::uint64_t rejects;
    };
    const std::vector<Case> cases = {
        {"two colour outputs", twoOutputs, [](PicaShaderPipelineRequest&) {}, kOutputs, 1},
        {"colour at location 1", colourAtOne, [](PicaShaderPipelineRequest&) {}, kOutputs, 1},
        {"vertex identity size",
         kFragmentText,
         [](PicaShaderPipelineRequest& r) {
             r.vertex_source_identity = IdentifyPicaAotShaderSource(r.vertex_source);
             // The hashes stay correct and only the length is off by one, which isolates the size
             // check.
             ++r.vertex_source_identity.source_length;
         },
         "canonical PICA shader source identity size mismatch", 0},
        {"fragment identity size",
         kFragmentText,
         [](PicaShaderPipelineRequest& r) { r.fragment_source_identity = {1, 1, r.fragment_source.size() + 1}; },
         "canonical PICA shader source identity size mismatch", 0},
        {"vertex identity hash",
         kFragmentText,
         [](PicaShaderPipelineRequest& r) {
             r.vertex_source_identity = IdentifyPicaAotShaderSource(r.vertex_source);
             // The length stays right and one hash bit flips, so the request passes the size check
             // and fails at the hash comparison. The fragment size case above has both wrong and
             // still reports size, so size is compared first.
             r.vertex_source_identity.hash_b ^= 1;
         },
         "canonical PICA vertex source identity mismatch", 0},
        {"fragment identity hash",
         kFragmentText,
         [](PicaShaderPipelineRequest& r) {
             r.fragment_source_identity = IdentifyPicaAotShaderSource(r.fragment_source);
             r.fragment_source_identity.hash_a ^= 1;
         },
         "canonical PICA fragment source identity mismatch", 0},
    };
    for (const Case& c : cases) {
        // A new cache for each case starts the counters at zero and makes every text a first
        // sight.
        PicaShaderPipelineCache cache;
        cache.BeginFrame(1);
        PicaShaderPipelineRequest request = SceneRequest(kVertexText, c.fragment);
        c.mutate(request);
        EXPECT_EQ(ResolveError(cache, request), c.message) << c.name;
        EXPECT_EQ(cache.Stats().output_contract_rejects, c.rejects) << c.name;
        // A refused pair leaves no canonical entry behind.
        EXPECT_EQ(cache.Stats().canonical_entries, 0u) << c.name;
    }
}

TEST(PicaShaderPipelineCache, SuppliedIdentitiesAreTrustedOnceVerified) {
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    PicaShaderPipelineRequest request = SceneRequest();
    request.vertex_source_identity = IdentifyPicaAotShaderSource(kVertexText);
    request.fragment_source_identity = IdentifyPicaAotShaderSource(kFragmentText);
    bool hit = false;
    cache.Resolve(request, {}, &hit);
    EXPECT_FALSE(hit);
    // Without identities the texts are hashed to the same key.
    cache.Resolve(SceneRequest(), {}, &hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(cache.Stats().canonical_entries, 1u);
}

TEST(PicaShaderPipelineCache, NativeFidelityRefusesInstrumentation) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    cache.BeginFrame(1);
    PicaShaderPipelineRequest request = SceneRequest();
    request.effects_off = 1;
    // The same request resolves with default effects, so the refusal below needs both effects_off
    // and an effect that asks for instrumentation.
    EXPECT_EQ(cache.Resolve(request, {}).domain, PicaShaderDomain::Canonical);
    EXPECT_EQ(ResolveError(cache, request, ToonEffects()), "Native Fidelity does not permit PICA shader instrumentation");
    // The refusal comes before the builder is called, so no variant text is produced.
    EXPECT_TRUE(builder.inputs.empty());
}

TEST(PicaShaderPipelineCache, IncompleteTypedTemporalContractIsCountedNotRefused) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    cache.BeginFrame(1);
    PicaShaderPipelineRequest request = SceneRequest();
    request.temporal_effects = 1;
    const PicaShaderPipelineResult& result = cache.Resolve(request, {});
    // 0xC0 is the two bits 0x40 and 0x80. They come from temporal_effects in the request, as the
    // effects settings are all defaults.
    EXPECT_EQ(result.requested_features, 0xC0u);
    EXPECT_EQ(result.direct_temporal_vertex_program, 0);
    EXPECT_EQ(cache.Stats().typed_instrumentation_contract_rejects, 1u);
    request.composition_domain = 2;
    cache.Resolve(request, {});
    // The counter is cumulative, so a value still at 1 means the resolve with composition domain 2
    // added no reject.
    EXPECT_EQ(cache.Stats().typed_instrumentation_contract_rejects, 1u);
}

TEST(PicaShaderPipelineCache, NoSurfaceOutputsKeepSurfaceBitsFromTheFragmentBuilder) {
    TestBuilder builder;
    PicaShaderPipelineCache cache(builder.Function());
    cache.BeginFrame(1);
    EffectsSettings effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    PicaShaderPipelineRequest request = SceneRequest();
    request.material_word[0] = 0;
    // The vertex hooks do not describe the text, so the vertex builder exports no surface data.
    const PicaShaderPipelineResult& result = cache.Resolve(request, effects);
    ASSERT_EQ(builder.inputs.size(), 1u);
    EXPECT_EQ(result.vertex_surface_outputs, 0);
    // The builder still runs but is asked for nothing, while the result below keeps 0x1800, the
    // bits 0x1000 and 0x800, as a record of what was requested.
    EXPECT_EQ(builder.inputs[0].features, 0u);
    EXPECT_EQ(builder.inputs[0].surface_normal_input, 0);
    EXPECT_EQ(result.requested_features, 0x1800u);
    EXPECT_EQ(result.vertex_source, kVertexText);
}

// The fragment builder hears which surface outputs the vertex program maps from the generator's layout;
// a layout that does not describe the vertex text says nothing, and the guide reads both as before.
TEST(PicaShaderPipelineCache, TheFragmentBuilderHearsWhatTheVertexProgramMaps) {
    namespace Flag = Fast::Renderer3ds::PicaVertexHookFlag;
    Fast::Renderer3ds::PicaVertexShaderHookLayout describing;
    describing.text_length = std::string_view(kVertexText).size();
    // The last offset equals the text length, and the ValidFor check below confirms that the
    // layout fits. Without that, the first three cases would silently test the fallback instead.
    describing.offsets = {0, 0, 0, 0, describing.text_length};
    ASSERT_TRUE(describing.ValidFor(kVertexText));
    struct Case {
        const char* what;
        bool describes;
        std::uint32_t flags;
        std::uint8_t quaternion;
        std::uint8_t view;
    };
    // The first and last rows share the same flags but expect opposite inputs: flags count only
    // when the layout fits the vertex text, and otherwise both inputs are reported as present.
    const Case cases[] = {
        {"neither mapped", true, Flag::kRequired, 0, 0},
        {"view vector alone", true, Flag::kRequired | Flag::kViewVector, 0, 1},
        {"both mapped", true, Flag::kRequired | Flag::kViewVector | Flag::kNormalQuaternion, 1, 1},
        {"a layout of another text", false, Flag::kRequired, 1, 1},
    };
    EffectsSettings effects;
    // Ambient occlusion gives the cache a reason to call the fragment builder, whose recorded
    // input is what the cases inspect.
    effects.AO.Mode = AmbientOcclusionMode::GTAO;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestBuilder builder;
        PicaShaderPipelineCache cache(builder.Function());
        cache.BeginFrame(1);
        PicaShaderPipelineRequest request = SceneRequest();
        // The whole layout is copied first and the flags are set after it, since the copy would
        // overwrite them.
        if (c.describes) request.temporal_vertex.hook_layout = describing;
        request.temporal_vertex.hook_layout.flags = c.flags;
        cache.Resolve(request, effects);
        ASSERT_EQ(builder.inputs.size(), 1u);
        EXPECT_EQ(builder.inputs[0].normal_quaternion_input, c.quaternion);
        EXPECT_EQ(builder.inputs[0].view_vector_input, c.view);
    }
}

TEST(PicaShaderPipelineCache, WithoutAFragmentBuilderOnlyTheRequestIsRecorded) {
    // An explicitly empty builder is not the same as a default-constructed cache, which does
    // instrument.
    PicaShaderPipelineCache cache{PicaFragmentInstrumentationBuilder{}};
    cache.BeginFrame(1);
    const PicaShaderPipelineResult& result = cache.Resolve(SceneRequest(), ToonEffects());
    EXPECT_EQ(result.domain, PicaShaderDomain::Canonical);
    // The requested bit is recorded although nothing could apply it, so requested and applied
    // features may differ in a valid result.
    EXPECT_EQ(result.requested_features, 0x1u);
    EXPECT_EQ(result.applied_features, 0u);
    EXPECT_EQ(result.fragment_source, kFragmentText);
}

// A default cache instruments with the fragment instrumentation variant builder.
TEST(PicaShaderPipelineCache, TheDefaultBuilderIsTheInstrumentationVariant) {
    const EffectsSettings effects = ToonEffects();
    TestBuilder recorder;
    PicaShaderPipelineCache recording(recorder.Function());
    recording.BeginFrame(1);
    recording.Resolve(SceneRequest(), effects);
    ASSERT_EQ(recorder.inputs.size(), 1u);
    // The expectation is computed by feeding the input that the recording cache produced to the
    // real builder, so the test does not hard-code generated shader text.
    const PicaFragmentInstrumentationOutput expected = BuildPicaFragmentInstrumentation(recorder.inputs[0]);

    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    const PicaShaderPipelineResult& result = cache.Resolve(SceneRequest(), effects);
    EXPECT_EQ(result.toon_classification, expected.toon_classification);
    EXPECT_EQ(result.fragment_outcome, expected.outcome);
    // An empty source from the builder means it supplied no replacement, and the canonical text
    // must then remain.
    if (expected.source.empty()) {
        EXPECT_EQ(result.fragment_source, kFragmentText);
    } else {
        EXPECT_EQ(result.fragment_source, expected.source);
        EXPECT_EQ(result.fragment_shader_identity, expected.shader_identity);
        // A subset test: the result may carry further bits. With 0x1 expected, a result of 0x41
        // would pass and 0x40 would fail.
        EXPECT_EQ(result.applied_features & expected.applied_features, expected.applied_features);
    }
}

}  // namespace
