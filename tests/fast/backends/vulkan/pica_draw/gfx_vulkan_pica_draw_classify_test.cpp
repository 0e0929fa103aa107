/*
 * Tests how a draw is sorted into the renderer's enhancements and how those decisions are traced.
 * A fixture builds one draw that qualifies for them, and most tests change one property of it, or
 * one frame condition, and look at the flag that should react. Further groups cover the texture
 * unit chosen for ambient-occlusion relief, the reflection profile with its texture usages, and
 * the diagnostic lines written to a temporary file. The draw views refer to byte arrays held by
 * the fixture, so a fixture is built in place and passed by reference. The process-wide trace
 * switches are fixed at their first read and are therefore tested in child processes.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_classify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tavro_test/test_program_child.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace Fast {
namespace {

namespace R = Renderer3ds;
using Tavro::SurfaceLightingMode;

// The bit number of the lighting boolean in the first uniform word. The fixture also stores it in
// byte 1 of the surface layout, which is how the classifier learns which bit to read.
constexpr std::uint8_t kLitBoolean = 5;

// A perspective, lit, opaque world scene draw whose vertex program the generator described.
struct ClassifyDrawFixture {
    // Starts from zeroed uniforms and sets just what the base draw needs: a perspective projection
    // row, the lighting bit, the scene domain and layer, and depth test and write.
    ClassifyDrawFixture() {
        vertex.assign(1616, 0);
        fragment.assign(6112, 0);
        const float minusOne = -1.0f;
        // Writes the third float of the row that starts at byte 128. The other three are already
        // zero from the assign above.
        std::memcpy(vertex.data() + 128 + 8, &minusOne, sizeof(minusOne));  // projection row (0, 0, -1, 0)
        SetBoolean(kLitBoolean, true);
        view.composition_domain = 1;
        view.composition_layer = 1;
        auto& surface = view.temporal_vertex_program.hook_layout.surface.bytes;
        surface.fill(0);
        surface[1] = kLitBoolean;
        // The views look into the vectors below. Later writes by SetBoolean or SetCombiner are
        // seen without assigning again, but a resize or a copy of the fixture would leave the view
        // on the wrong memory.
        view.vertex_uniform_bytes = vertex;
        view.fragment_uniform_bytes = fragment;
        view.depth_test_enabled = true;
        view.depth_write_enabled = true;
    }
    // Reads the word, changes one bit and writes it back, so the other booleans keep their values.
    // Bit 5 switches 32 on or off.
    void SetBoolean(unsigned bit, bool on) {
        std::uint32_t word = 0;
        std::memcpy(&word, vertex.data(), 4);
        word = on ? (word | (1u << bit)) : (word & ~(1u << bit));
        std::memcpy(vertex.data(), &word, 4);
    }
    // Equation 0 with factor code 1 on both sides adds the source colour to what the target
    // already holds.
    void MakeAdditive() {
        view.blend_enabled = true;
        view.blend_color_equation = 0;
        view.blend_source_color = 1;
        view.blend_destination_color = 1;
    }
    // The combiner stages start at byte 2112 of the fragment uniforms. Copying the struct whole
    // relies on its layout being the one the shader reads.
    void SetCombiner(const R::PicaTevProgram& program) {
        std::memcpy(fragment.data() + 2112, &program, sizeof(program));
    }

    std::vector<std::uint8_t> vertex;
    std::vector<std::uint8_t> fragment;
    R::PicaDrawView view;
};

// Turns on each frame condition the classifier is given, so a test can switch one off and blame
// the result on it. Purpose 0 is the presenting pass; the tests use 1 for a flush.
PicaDrawClassificationContext EffectsOn() {
    return {.schedulePurpose = 0,
            .nativeFidelity = false,
            .directionalShadowLightingPlanValid = true,
            .directionalShadowLightingPassEnabled = true,
            .pointShadowLightingPlanValid = true,
            .pointShadowLightingPassEnabled = true,
            .ownedDrawsEnabled = true};
}

// Cube-map point shadows are on in each of these settings, because the base draw could not qualify
// for point-shadow lighting without them.
Tavro::EffectsSettings Effects(SurfaceLightingMode mode) {
    Tavro::EffectsSettings effects;
    effects.SurfaceLighting = mode;
    effects.PointShadows.Mode = Tavro::PointShadowMode::CubeMaps;
    return effects;
}

// The reference for the table below. A case there that expects false proves something only if the
// unchanged draw gives true, which is what this test establishes for the enhancement flags.
TEST(PicaDrawClassify, BaseDrawQualifiesForEveryEnhancement) {
    ClassifyDrawFixture draw;
    const PicaDrawClassification c = ClassifyPicaDraw(draw.view, Effects(SurfaceLightingMode::PerPixel), EffectsOn());
    EXPECT_TRUE(c.presentation && c.scene && c.opaqueWorldScene && c.world && c.perspective && c.lit);
    EXPECT_TRUE(c.waterCandidate);
    EXPECT_TRUE(c.directionalShadowReceiver);
    EXPECT_TRUE(c.pointShadowLighting);
    EXPECT_TRUE(c.surfaceLightingCandidate);
    EXPECT_FALSE(c.unlitPerPixel || c.additive || c.isolated || c.projectedShadowSkip);
}

// One row of the table: an edit to the base draw, a mode and a purpose to classify it under, and
// the one flag to look at. The flag is a pointer to member, so a single test body can serve any of
// them.
struct ClassificationCase {
    const char* name;
    SurfaceLightingMode mode;
    std::uint8_t purpose;
    void (*edit)(ClassifyDrawFixture&);
    bool PicaDrawClassification::*flag;
    bool expected;
};

class PicaDrawClassifyTable : public testing::TestWithParam<ClassificationCase> {};

TEST_P(PicaDrawClassifyTable, Flag) {
    const ClassificationCase& c = GetParam();
    ClassifyDrawFixture draw;
    // The edit works on a fresh fixture, so no case sees the changes of another.
    c.edit(draw);
    PicaDrawClassificationContext context = EffectsOn();
    context.schedulePurpose = c.purpose;
    const PicaDrawClassification result = ClassifyPicaDraw(draw.view, Effects(c.mode), context);
    EXPECT_EQ(result.*(c.flag), c.expected);
}

void ProjectedShadow(ClassifyDrawFixture& d) { d.view.native_projected_shadow = true; }
void Additive(ClassifyDrawFixture& d) { d.MakeAdditive(); }
void UnlitBit(ClassifyDrawFixture& d) { d.SetBoolean(kLitBoolean, false); }
// With the boolean clear, a value of 96 in byte 2 of the surface layout still counts as lit, while
// 95 leaves the answer to the boolean. The two edits hold that border from both sides.
void UnlitBitThirdByte96(ClassifyDrawFixture& d) {
    d.SetBoolean(kLitBoolean, false);
    d.view.temporal_vertex_program.hook_layout.surface.bytes[2] = 96;
}
void UnlitBitThirdByte95(ClassifyDrawFixture& d) {
    d.SetBoolean(kLitBoolean, false);
    d.view.temporal_vertex_program.hook_layout.surface.bytes[2] = 95;
}
// The fragment lighting feature is enough by itself: the draw counts as lit although its vertex
// boolean is clear.
void UnlitBitFragmentLighting(ClassifyDrawFixture& d) {
    d.SetBoolean(kLitBoolean, false);
    d.view.fragment_features.fragment_lighting = true;
}
void Isolated(ClassifyDrawFixture& d) { d.view.isolated_lighting = true; }
void TransparentUi(ClassifyDrawFixture& d) { d.view.composition_layer = 4; }
// 79 bytes is one short of the 80 that come before the float registers. The memory behind the view
// is still complete, so the refusal comes from the length check.
void ShortUniforms(ClassifyDrawFixture& d) { d.view.vertex_uniform_bytes = std::span(d.vertex).first(79); }
void OperationMode3(ClassifyDrawFixture& d) { d.view.fragment_operation_mode = 3; }
// For the cases where the mode or the purpose alone makes the difference.
void Nothing(ClassifyDrawFixture&) {}

using F = PicaDrawClassification;
// The name of a case becomes part of the test's name, so it must be unique and use letters, digits
// or underscores. Several cases come in pairs that fix a border: a projected shadow is skipped
// under PerPixel when presenting, but drawn in a flush and under NativePBR. An unlit draw is no
// surface lighting candidate under PerPixel, yet stays one under NativePBR.
INSTANTIATE_TEST_SUITE_P(
    Cases, PicaDrawClassifyTable,
    testing::Values(
        ClassificationCase{"NativePbrDrawsProjectedShadow", SurfaceLightingMode::NativePBR, 0, ProjectedShadow,
                           &F::projectedShadowSkip, false},
        ClassificationCase{"PerPixelSkipsProjectedShadowWhenPresenting", SurfaceLightingMode::PerPixel, 0,
                           ProjectedShadow, &F::projectedShadowSkip, true},
        ClassificationCase{"PerPixelDrawsProjectedShadowInFlush", SurfaceLightingMode::PerPixel, 1, ProjectedShadow,
                           &F::projectedShadowSkip, false},
        ClassificationCase{"PerPixelPbrSkipsProjectedShadow", SurfaceLightingMode::PerPixelPBR, 0, ProjectedShadow,
                           &F::projectedShadowSkip, true},
        ClassificationCase{"AdditiveIsNoWater", SurfaceLightingMode::PerPixel, 0, Additive, &F::waterCandidate, false},
        ClassificationCase{"AdditiveIsNoReceiver", SurfaceLightingMode::PerPixel, 0, Additive,
                           &F::directionalShadowReceiver, false},
        ClassificationCase{"AdditiveIsNoPbrReceiver", SurfaceLightingMode::PerPixelPBR, 0, Additive,
                           &F::directionalShadowReceiver, false},
        ClassificationCase{"AdditiveIsUnlitPerPixel", SurfaceLightingMode::PerPixel, 0, Additive, &F::unlitPerPixel,
                           true},
        ClassificationCase{"ClearBooleanIsUnlit", SurfaceLightingMode::PerPixel, 0, UnlitBit, &F::lit, false},
        ClassificationCase{"ThirdTransformByte96CountsAsLit", SurfaceLightingMode::PerPixel, 0, UnlitBitThirdByte96,
                           &F::lit, true},
        ClassificationCase{"ThirdTransformByte95ReadsTheBit", SurfaceLightingMode::PerPixel, 0, UnlitBitThirdByte95,
                           &F::lit, false},
        ClassificationCase{"FragmentLightingIsLit", SurfaceLightingMode::PerPixel, 0, UnlitBitFragmentLighting, &F::lit,
                           true},
        ClassificationCase{"UnlitIsNoSurfaceLightingCandidate", SurfaceLightingMode::PerPixel, 0, UnlitBit,
                           &F::surfaceLightingCandidate, false},
        ClassificationCase{"UnlitNativePbrStaysCandidate", SurfaceLightingMode::NativePBR, 0, UnlitBit,
                           &F::surfaceLightingCandidate, true},
        ClassificationCase{"IsolatedWhenPresenting", SurfaceLightingMode::PerPixel, 0, Isolated, &F::isolated, true},
        ClassificationCase{"IsolatedIsNoReceiver", SurfaceLightingMode::PerPixel, 0, Isolated,
                           &F::directionalShadowReceiver, false},
        ClassificationCase{"IsolatedNeedsPerPixel", SurfaceLightingMode::NativePBR, 0, Isolated, &F::isolated, false},
        ClassificationCase{"UiLayerIsNotWorld", SurfaceLightingMode::PerPixel, 0, TransparentUi,
                           &F::surfaceLightingCandidate, false},
        ClassificationCase{"SeventyNineUniformBytesAreTooFew", SurfaceLightingMode::PerPixel, 0, ShortUniforms,
                           &F::surfaceLightingCandidate, false},
        ClassificationCase{"OperationMode3IsNoCandidate", SurfaceLightingMode::PerPixel, 0, OperationMode3,
                           &F::surfaceLightingCandidate, false},
        ClassificationCase{"NativeModeIsNoCandidate", SurfaceLightingMode::Native, 0, Nothing,
                           &F::surfaceLightingCandidate, false},
        ClassificationCase{"NativeModeIsNoReceiver", SurfaceLightingMode::Native, 0, Nothing,
                           &F::directionalShadowReceiver, false},
        ClassificationCase{"FlushIsNoCandidate", SurfaceLightingMode::PerPixel, 1, Nothing,
                           &F::surfaceLightingCandidate, false}),
    [](const testing::TestParamInfo<ClassificationCase>& info) { return std::string(info.param.name); });

TEST(PicaDrawClassify, NativeFidelityKeepsOnlyTheReceiverTest) {
    ClassifyDrawFixture draw;
    // The table shows that this draw would be skipped under PerPixel when presenting. A false skip
    // flag below is therefore the work of native fidelity.
    draw.view.native_projected_shadow = true;
    PicaDrawClassificationContext context = EffectsOn();
    context.nativeFidelity = true;
    const PicaDrawClassification c = ClassifyPicaDraw(draw.view, Effects(SurfaceLightingMode::PerPixel), context);
    EXPECT_FALSE(c.projectedShadowSkip || c.waterCandidate || c.pointShadowLighting || c.surfaceLightingCandidate);
    // The receiver test does not depend on native fidelity, so it must still succeed while the
    // enhancements are off.
    EXPECT_TRUE(c.directionalShadowReceiver);
}

TEST(PicaDrawClassify, PointShadowsNeedEveryFrameCondition) {
    ClassifyDrawFixture draw;
    const auto effects = Effects(SurfaceLightingMode::PerPixel);
    // Walks over the conditions by pointer to member. The context is rebuilt in each round, so
    // exactly one condition is off at a time.
    for (bool PicaDrawClassificationContext::*member :
         {&PicaDrawClassificationContext::pointShadowLightingPlanValid,
          &PicaDrawClassificationContext::pointShadowLightingPassEnabled,
          &PicaDrawClassificationContext::ownedDrawsEnabled}) {
        PicaDrawClassificationContext context = EffectsOn();
        context.*member = false;
        EXPECT_FALSE(ClassifyPicaDraw(draw.view, effects, context).pointShadowLighting);
    }
}

TEST(PicaDrawClassify, ReflectionProfileWantedByReflectionsOrSpecularBrixelizer) {
    ClassifyDrawFixture draw;
    auto effects = Effects(SurfaceLightingMode::PerPixel);
    EXPECT_FALSE(ClassifyPicaDraw(draw.view, effects, EffectsOn()).reflectionProfileWanted);
    // The global illumination mode is not enough; the profile is wanted once its specular part is
    // on as well.
    effects.GlobalIllumination.Mode = Tavro::GlobalIlluminationMode::BrixelizerGI;
    EXPECT_FALSE(ClassifyPicaDraw(draw.view, effects, EffectsOn()).reflectionProfileWanted);
    effects.GlobalIllumination.Specular = true;
    EXPECT_TRUE(ClassifyPicaDraw(draw.view, effects, EffectsOn()).reflectionProfileWanted);
    // Resets global illumination, so that the next result can come from the reflection mode alone.
    effects.GlobalIllumination = {};
    effects.Reflections.Mode = Tavro::ReflectionMode::HiZ;
    EXPECT_TRUE(ClassifyPicaDraw(draw.view, effects, EffectsOn()).reflectionProfileWanted);
    PicaDrawClassificationContext flush = EffectsOn();
    // Reflections stay on here, which shows that a flush wants no profile whatever the settings
    // ask for.
    flush.schedulePurpose = 1;
    EXPECT_FALSE(ClassifyPicaDraw(draw.view, effects, flush).reflectionProfileWanted);
}

// ---- Ambient-occlusion relief unit ----

// Stage 0 replaces (or modulates) with the given texture sources; later stages pass it on.
R::PicaTevProgram Combiner(std::uint32_t a, std::uint32_t b = 0, std::uint32_t operation = 0) {
    R::PicaTevProgram program;
    // The sources are packed four bits each: Combiner(3, 4, 1) gives 0x43, texture 0 modulated by
    // texture 1. Source 3 means texture unit 0 and source 4 unit 1, so the argument is one thing
    // and the expected unit number another. With operation 0 the second source plays no part.
    program.stages[0] = {a | (b << 4), 0, operation, 0};
    // Source 15 is the previous stage. Without these pass-on stages the last stage would not lead
    // back to stage 0, and its textures would not count.
    for (std::size_t s = 1; s < 6; ++s) program.stages[s] = {15, 0, 0, 0};
    return program;
}

// Both settings are needed: the occlusion mode and a relief strength. Default settings leave the
// relief uncomputed, as a later test checks.
Tavro::EffectsSettings ReliefOn() {
    Tavro::EffectsSettings effects;
    effects.AO.Mode = Tavro::AmbientOcclusionMode::GTAO;
    effects.AO.TextureRelief = Tavro::AmbientOcclusionRelief::Medium;
    return effects;
}

TEST(PicaDrawAoRelief, OneRoutedMaterialUnitIsTheReliefUnit) {
    ClassifyDrawFixture draw;
    draw.SetCombiner(Combiner(4));  // texture 1
    // Route mode 1 is the one accepted for relief; mode 0 counts as unrouted and mode 2 as
    // projective.
    draw.view.fragment_hook_layout.texture_coordinates[1] = {.coordinate = 1, .mode = 1};
    const PicaAoReliefResult r = ResolvePicaAoReliefUnit(draw.view, ReliefOn(), true, std::nullopt, 0);
    EXPECT_TRUE(r.computed);
    EXPECT_EQ(r.unit, 1);
}

// These draws are examined and turned down, so `computed` is true while the unit is the no-unit
// value. That differs from a draw that was not examined, where `computed` itself is false.
TEST(PicaDrawAoRelief, RefusedUnits) {
    struct Case {
        const char* name;
        R::PicaTevProgram program;
        std::uint8_t route_mode;
        std::optional<std::uint8_t> excluded;
        std::uint8_t shadow_slots;
    };
    // The last two columns are the excluded unit and the shadow slots. A 0 as excluded unit means
    // unit 0, and nullopt means that none is excluded. The shadow value 1 rules out unit 0, the
    // one unit that case samples.
    const Case cases[] = {
        {"two material units", Combiner(3, 4, 1), 1, std::nullopt, 0},
        {"projective route", Combiner(3), 2, std::nullopt, 0},
        {"unrouted", Combiner(3), 0, std::nullopt, 0},
        {"excluded unit", Combiner(3), 1, 0, 0},
        {"shadow slot", Combiner(3), 1, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        ClassifyDrawFixture draw;
        draw.SetCombiner(c.program);
        // Gives each unit an accepted route first and then overrides unit 0 alone, so a case with
        // route mode 1 can be refused only for its other columns.
        for (auto& route : draw.view.fragment_hook_layout.texture_coordinates) route = {.coordinate = 0, .mode = 1};
        draw.view.fragment_hook_layout.texture_coordinates[0].mode = c.route_mode;
        const PicaAoReliefResult r = ResolvePicaAoReliefUnit(draw.view, ReliefOn(), true, c.excluded, c.shadow_slots);
        EXPECT_TRUE(r.computed) << c.name;
        EXPECT_EQ(r.unit, kPicaNoAoReliefUnit) << c.name;
    }
    // Excluding one of two material units leaves the other.
    ClassifyDrawFixture draw;
    // The same two-texture combiner as the first refused case. With unit 0 excluded the choice is
    // no longer ambiguous, and unit 1 is returned.
    draw.SetCombiner(Combiner(3, 4, 1));
    draw.view.fragment_hook_layout.texture_coordinates[1] = {.coordinate = 0, .mode = 1};
    EXPECT_EQ(ResolvePicaAoReliefUnit(draw.view, ReliefOn(), true, 0, 0).unit, 1);
}

// Each check removes one requirement: the caller's own flag, the settings, the full uniform length
// and depth writing. No route is set, and none is needed, because an unrouted draw elsewhere still
// reports `computed`.
TEST(PicaDrawAoRelief, NotComputedOutsideItsDraws) {
    ClassifyDrawFixture draw;
    draw.SetCombiner(Combiner(3));
    EXPECT_FALSE(ResolvePicaAoReliefUnit(draw.view, ReliefOn(), false, std::nullopt, 0).computed);
    EXPECT_FALSE(ResolvePicaAoReliefUnit(draw.view, {}, true, std::nullopt, 0).computed);
    // One byte short of the 2224 that hold the complete combiner state.
    draw.view.fragment_uniform_bytes = std::span(draw.fragment).first(2223);
    EXPECT_FALSE(ResolvePicaAoReliefUnit(draw.view, ReliefOn(), true, std::nullopt, 0).computed);
    // Puts the full view back, so the last check fails for the missing depth write and not for the
    // length again.
    draw.view.fragment_uniform_bytes = draw.fragment;
    draw.view.depth_write_enabled = false;
    EXPECT_FALSE(ResolvePicaAoReliefUnit(draw.view, ReliefOn(), true, std::nullopt, 0).computed);
}

// ---- Reflection profile and texture usages ----

void SetUnit(R::PicaTextureView& unit, std::uint8_t slot, std::uint16_t width, std::uint16_t height, std::uint8_t type,
          std::uint64_t hash) {
    unit.slot = slot;
    unit.width = width;
    unit.height = height;
    unit.type = type;
    // The hash counts only together with the flag below, so the two are set as a pair.
    unit.content_hash = hash;
    unit.content_hash_available = true;
}

// The base draw with three texture units, the middle one of a type that has no part in
// reflections. The view refers to the array inside this object, so it must not be copied either.
struct TexturedDraw : ClassifyDrawFixture {
    TexturedDraw() {
        SetUnit(units[0], 0, 64, 32, 0, 0xAAAA);
        SetUnit(units[1], 1, 16, 16, 2, 0xBBBB);  // shadow form: skipped
        SetUnit(units[2], 2, 8, 8, 0, 0xCCCC);
        view.textures = units;
    }
    std::array<R::PicaTextureView, 3> units{};
};

TEST(PicaDrawReflection, IdentitiesAndMatchedUsage) {
    TexturedDraw draw;
    Tavro::ReflectionMaterialRule rule;
    rule.RuleId = 7;
    // Aims at the hash of slot 2, so the match has to be found past the skipped unit.
    rule.Target.ContentHash = 0xCCCC;
    std::vector<Tavro::ReflectionMaterialRule> rules = {rule};
    const PicaDrawReflectionProfile profile = ResolvePicaDrawReflectionProfile(draw.view, rules, false);
    // Skipped units leave no gap: slots 0 and 2 become entries 0 and 1, and the slot number has to
    // be read from mapperSlot.
    ASSERT_EQ(profile.identityCount, 2);
    EXPECT_EQ(profile.identities[0].contentHash, 0xAAAAu);
    EXPECT_EQ(profile.identities[1].mapperSlot, 2);
    ASSERT_TRUE(profile.resolution.has_value());
    EXPECT_TRUE(profile.matched);

    std::uint8_t count = 0;
    // Eligibility 8 lets the match through. The count comes back through the last argument and
    // says how many entries of the result are valid.
    auto usages = PicaReflectionTextureUsages(profile, 8, count);
    ASSERT_EQ(count, 2);
    // A texture that no rule names still gets an entry, with rule 0 and full roughness, while the
    // one the rule names carries its id 7.
    EXPECT_FALSE(usages[0].matched);
    EXPECT_EQ(usages[0].ruleId, 0u);
    EXPECT_EQ(usages[0].roughness, 1.0f);
    EXPECT_TRUE(usages[1].matched);
    EXPECT_EQ(usages[1].ruleId, 7u);
    // Eligibility 6 reports the textures, none matched; 5 reports nothing.
    usages = PicaReflectionTextureUsages(profile, 6, count);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(usages[1].matched);
    PicaReflectionTextureUsages(profile, 5, count);
    EXPECT_EQ(count, 0);
    // An unlit per-pixel draw resolves the rule but does not apply it.
    EXPECT_FALSE(ResolvePicaDrawReflectionProfile(draw.view, rules, true).matched);
}

// ---- Traces ----

TEST(PicaDrawTraces, SwitchIsExactlyOne) {
    EXPECT_TRUE(PicaDrawTraceSwitchOn("1"));
    // Near misses of "1": a space on either side, a leading zero or a word all leave the switch
    // off.
    for (const char* value : {"1 ", "01", "", "0", "true", " 1"}) EXPECT_FALSE(PicaDrawTraceSwitchOn(value)) << value;
    // A null pointer is what getenv gives for a variable that is not set.
    EXPECT_FALSE(PicaDrawTraceSwitchOn(nullptr));
}

// The caller has just written through the same stream, and C requires a reposition between writing
// and reading, which the rewind provides. Lines keep their newline, so the expected texts end in
// one. A line longer than the buffer would come back as several entries and upset the counts.
std::vector<std::string> FileLines(std::FILE* file) {
    std::vector<std::string> lines;
    std::rewind(file);
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), file) != nullptr) lines.emplace_back(buffer);
    return lines;
}

TEST(PicaDrawTraces, ToonTraceStopsAfter24Draws) {
    ClassifyDrawFixture draw;
    draw.view.width = 400;
    draw.view.height = 240;
    draw.view.color_write_mask = 0x0F;
    // The system removes this file when it is closed, so the test leaves nothing behind.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The counters are passed in instead of living in the trace, so each test starts from zero
    // whatever ran before it.
    PicaDrawTraceCounters counters;
    const PicaDrawTraceSwitches on{.toon = true, .reflection = false};
    for (int i = 0; i < 30; ++i) TracePicaToonDraw(on, counters, file, Tavro::ToonMode::PicaMaterial, draw.view, 0);
    const std::vector<std::string> lines = FileLines(file);
    std::fclose(file);
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0],
              "TAVRO_TOON draw=1 mode=2 target=400x240 depth=1/1 blend=0 mask=0f eligibility=0 applied=1\n");
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // a prefix.
    EXPECT_EQ(lines[23].rfind("TAVRO_TOON draw=24 ", 0), 0u);
    // Counting goes on after the output has stopped: 30 draws were seen and 24 written.
    EXPECT_EQ(counters.toonDraws, 30u);
}

TEST(PicaDrawTraces, ReflectionTraceContinuesForMatchedProfiles) {
    TexturedDraw draw;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    PicaDrawTraceCounters counters;
    const PicaDrawTraceSwitches on{.toon = false, .reflection = true};
    // With no rules nothing can match. The second profile differs from this one in the flag alone,
    // so the flag is what keeps the trace going.
    PicaDrawReflectionProfile unmatched = ResolvePicaDrawReflectionProfile(draw.view, {}, false);
    PicaDrawReflectionProfile matched = unmatched;
    matched.matched = true;
    // The trace looks for names in the shader text. These two are what turn guide and secondary to
    // 1 in the expected line, while signal and marker stay 0.
    const std::string text = "vec4 pica_material_guide; secondary_fragment_color";
    const PicaDrawDiagnosticOutcome outcome{.reflectionEligibility = 8, .fragmentSource = text};
    for (int i = 0; i < 30; ++i) TracePicaReflectionMaterialDraw(on, counters, file, draw.view, outcome, unmatched);
    // The limit of 24 lines is already used up, yet a matched profile is still written. It appears
    // as draw 31, so the silent draws before it were counted too.
    TracePicaReflectionMaterialDraw(on, counters, file, draw.view, outcome, matched);
    const std::vector<std::string> lines = FileLines(file);
    std::fclose(file);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[24],
              "TAVRO_REFLECTION_MATERIAL draw=31 eligibility=8 target=0x0 depth=1/1 mask=00 guide=1 signal=0 "
              "marker=0 secondary=1 profile_matched=1 profile_applied=1 texture=000000000000aaaa\n");
}

TEST(PicaDrawTraces, DiagnosticsTraceReflectionsOnlyWhenTheProfileIsWanted) {
    TexturedDraw draw;
    Tavro::EffectsSettings effects;  // toon off: the toon trace still counts every draw
    PicaDrawClassification classification;
    const PicaDrawReflectionProfile profile = ResolvePicaDrawReflectionProfile(draw.view, {}, false);
    const PicaDrawDiagnosticOutcome outcome{.reflectionEligibility = 0, .fragmentSource = {}};
    TavroVulkanDiagnostics diagnostics;
    const PicaDrawTraceSwitches on{.toon = true, .reflection = true};
    PicaDrawTraceCounters counters;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The classification does not want a profile yet, so this call writes the toon line alone. The
    // second call writes a toon line and then a reflection line, three lines in total.
    RunPicaDrawDiagnostics(1, draw.view, effects, classification, profile, outcome, diagnostics, on, counters, file);
    classification.reflectionProfileWanted = true;
    RunPicaDrawDiagnostics(1, draw.view, effects, classification, profile, outcome, diagnostics, on, counters, file);
    const std::vector<std::string> lines = FileLines(file);
    std::fclose(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("TAVRO_TOON draw=1 mode=0 ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("TAVRO_TOON draw=2 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("TAVRO_REFLECTION_MATERIAL draw=1 eligibility=0 ", 0), 0u) << lines[2];
    // The reflection counter is still at 1 after two calls, so an unwanted profile is not even
    // counted.
    EXPECT_EQ(counters.reflectionDraws, 1u);
}

// The switches are read once per process, so these run in children started with the environment set.
TEST(PicaDrawTraces, ProcessSwitchesChild) {
    // Set by the parent test. In an ordinary run of the suite it is missing, and the test skips
    // itself.
    const char* expected = std::getenv("TAVRO_TEST_DRAW_TRACE_EXPECT");
    if (expected == nullptr) GTEST_SKIP() << "runs in the children of ProcessSwitches";
    // Copied by value, so that the comparison below does not hold an object against itself should
    // Process return a reference.
    const PicaDrawTraceSwitches first = PicaDrawTraceSwitches::Process();
    // Flips both variables to the opposite of what was read. Reading the environment again would
    // give different switches, so equality below shows that the first result was kept.
    setenv("TAVRO_GRAPHICS_TOON_DIAGNOSTICS", first.toon ? "0" : "1", 1);
    setenv("TAVRO_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS", first.reflection ? "0" : "1", 1);
    const PicaDrawTraceSwitches& again = PicaDrawTraceSwitches::Process();
    EXPECT_EQ(again.toon, first.toon);
    EXPECT_EQ(again.reflection, first.reflection);
    // The parent searches the child's output for this line, so the wording must match the texts in
    // its cases.
    std::printf("switches toon=%d reflection=%d\n", first.toon ? 1 : 0, first.reflection ? 1 : 0);
}

TEST(PicaDrawTraces, ProcessSwitches) {
    struct Case {
        const char* value;
        const char* expected;
    };
    for (const Case& c : {Case{"1", "switches toon=1 reflection=1"}, Case{"1 ", "switches toon=0 reflection=0"},
                          Case{"01", "switches toon=0 reflection=0"}}) {
        // Sets both switches to the case's value, plus the variable that keeps the child from
        // skipping itself.
        const tavro_test::ChildResult child = tavro_test::RunTestChild(
            "PicaDrawTraces.ProcessSwitchesChild",
            {std::string("TAVRO_GRAPHICS_TOON_DIAGNOSTICS=") + c.value,
             std::string("TAVRO_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS=") + c.value, "TAVRO_TEST_DRAW_TRACE_EXPECT=1"},
            {"TAVRO_GRAPHICS_TOON_DIAGNOSTICS=", "TAVRO_GRAPHICS_REFLECTION_MATERIAL_DIAGNOSTICS="});
        ASSERT_TRUE(child.passed) << c.value << "\n" << child.output;
        // A skipped child prints no switches line, so this check also shows that its body really
        // ran.
        EXPECT_NE(child.output.find(c.expected), std::string::npos) << c.value << "\n" << child.output;
    }
}

}  // namespace
}  // namespace Fast
