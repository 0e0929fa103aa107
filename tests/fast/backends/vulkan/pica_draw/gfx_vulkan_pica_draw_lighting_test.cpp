/*
 * Exercises the CPU code that fills the byte blocks and tables read when a PICA draw is lit: toon
 * effects, point-shadow rows, surface lighting, water and the shadow receiver. The expectations
 * pin values at fixed byte offsets, so moving a field in a block breaks them even when the
 * arithmetic stays right. Two fixtures, LitDraw and FlowDraw, start from a draw the builders
 * accept, and the tests then change one input at a time to show what it controls. State that
 * outlives a draw, namely the lighting view cache and the water flow tracks, is passed in by the
 * test, so the order of calls within a test matters.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "surface_lighting_test_support.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_builder.h"

namespace Fast {
namespace {

namespace R = Renderer3ds;

// Copies through memcpy because the offset may not suit a float pointer and the record need not
// contain a float there. The caller must keep offset + 4 within sizeof(record), and the record
// must hold its data inline, as std::array or a plain struct does; a vector would yield its own
// bookkeeping.
template <typename T>
float FloatAt(const T& record, std::size_t offset) {
    float value = 0.0f;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(&record) + offset, sizeof(value));
    return value;
}

// Tests the half-open range [first, end), so 2960 to 2976 covers four floats, and an empty range
// passes. The comparison is bytewise: a float of -0.0 has its sign bit set and counts as non-zero.
template <typename T>
bool ZeroBytes(const T& record, std::size_t first, std::size_t end) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    for (std::size_t i = first; i < end; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// ---- Toon block ----

TEST(PicaDrawEffectsBlock, LightBandsAreClampedAtByteZero) {
    struct Case {
        std::uint8_t bands;
        float expected;
    };
    // The results fit clamp(bands, 2, 6) - 1: 0 and 1 rise to 2 and give 1, 4 gives 3, and 9 falls
    // to 6 and gives 5. The cases sit on both sides of each limit.
    for (const Case c : {Case{0, 1.0f}, Case{1, 1.0f}, Case{2, 1.0f}, Case{4, 3.0f}, Case{6, 5.0f}, Case{9, 5.0f}}) {
        Tavro::ToonSettings toon;
        toon.LightBands = c.bands;
        EXPECT_EQ(FloatAt(BuildPicaToonEffectBlock(toon), 0), c.expected) << int{c.bands};
    }
}

TEST(PicaDrawEffectsBlock, ToonBlockLayoutByOffset) {
    Tavro::ToonSettings toon;
    toon.Mode = Tavro::ToonMode::PicaMaterial;
    toon.CustomLightBands = true;
    toon.BandSoftness = 0.5f;
    toon.Saturation = 1.5f;
    toon.ShadowTint = {0.1f, 0.2f, 0.3f};
    toon.ShadowStrength = 0.7f;
    toon.RimTint = {0.4f, 0.5f, 0.6f};
    toon.RimStrength = 0.8f;
    toon.RimWidth = 2.5f;
    toon.LightBandLevels = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    // Six levels but five thresholds, since a threshold separates two neighbouring bands.
    toon.LightBandThresholds = {0.15f, 0.25f, 0.35f, 0.45f, 0.55f};
    const std::array<float, 32> block = BuildPicaToonEffectBlock(toon);
    // Pairs of byte offset and value. For the two band arrays the first and last elements are
    // enough to fix start and stride: levels run from 64 to 64 + 5 * 4 = 84, thresholds from 96 to
    // 96 + 4 * 4 = 112.
    const std::vector<std::pair<std::size_t, float>> expected = {
        {4, 0.5f},   {8, 1.5f},   {12, 1.0f},  {16, 0.1f},  {20, 0.2f},  {24, 0.3f},  {28, 0.7f},
        {32, 0.4f},  {36, 0.5f},  {40, 0.6f},  {44, 0.8f},  {48, 1.0f},  {56, 2.5f},  {64, 0.1f},
        {84, 0.6f},  {96, 0.15f}, {112, 0.55f}};
    for (const auto& [offset, value] : expected) EXPECT_EQ(FloatAt(block, offset), value) << offset;
    // The gaps between fields must be written as zero, including the tail up to byte 128, the end
    // of the 32 floats.
    for (std::size_t zero : {52u, 60u, 88u, 92u, 116u, 120u, 124u}) EXPECT_EQ(FloatAt(block, zero), 0.0f) << zero;
    // Offsets 48 and 12 are switches stored as floats. Both read 1 above, so clearing the mode and
    // the custom flag shows that they follow the settings.
    toon.Mode = Tavro::ToonMode::Off;
    toon.CustomLightBands = false;
    EXPECT_EQ(FloatAt(BuildPicaToonEffectBlock(toon), 48), 0.0f);
    EXPECT_EQ(FloatAt(BuildPicaToonEffectBlock(toon), 12), 0.0f);
}

TEST(PicaDrawEffectsBlock, UberProgramWrapsTheToonBlock) {
    Tavro::ToonSettings toon;
    toon.LightBands = 9;
    const PicaDrawEffectsBlock plain = BuildPicaDrawEffectsBlock(toon, false, {});
    EXPECT_EQ(plain.size, 128u);
    EXPECT_EQ(FloatAt(plain.bytes, 0), 5.0f);
    // The uber form adds 32 bytes after the toon block (128 + 32 = 160). The toon part has to stay
    // a byte-identical prefix, so that its offsets hold for both forms.
    const PicaDrawEffectsBlock uber = BuildPicaDrawEffectsBlock(toon, true, {});
    EXPECT_EQ(uber.size, 160u);
    EXPECT_EQ(std::memcmp(uber.bytes.data(), plain.bytes.data(), 128), 0);
}

// ---- Point-shadow assignment ----

// Two rows of 256-texel faces, a light in row 1 only.
Tavro::NriPointShadowHistorySnapshot RenderedHistory() {
    Tavro::NriPointShadowHistorySnapshot h;
    // A made-up handle value: the tests compare it and never dereference it.
    h.image = reinterpret_cast<VkImage_T*>(0x900);
    // Taking the sizes from the real layout function keeps the snapshot consistent with itself; a
    // tile size that disagrees with the layout makes the assignment fail.
    const R::PointShadowLayout layout = R::BuildPointShadowLayout(256, 2);
    h.faceSize = layout.faceSize;
    h.tileSize = layout.tileSize;
    h.slotCount = layout.slotCount;
    h.atlasWidth = layout.atlasWidth;
    h.atlasHeight = layout.atlasHeight;
    // The index into slots is the atlas row. Slot 0 keeps its default identity of 0, which marks a
    // row without a light.
    h.slots[1] = {42, {1, 2, 3}, 20.0f, 10.0f, 10.0f / 64.0f};
    h.slots[2] = {43, {1, 2, 3}, 20.0f, 10.0f, 10.0f / 64.0f};  // beyond the two rows
    h.range = 0.5f;
    h.strength = 0.75f;
    h.renderedFrame = 9;
    return h;
}

TEST(PicaDrawPointShadows, ARenderedHistoryGivesTheRowsAndTheReceiverVectors) {
    const auto assignment = BuildPicaDrawPointShadowAssignment(RenderedHistory());
    ASSERT_TRUE(assignment.has_value());
    EXPECT_EQ(assignment->atlas, reinterpret_cast<VkImage_T*>(0x900));
    // 1560 by 520 is six tiles across and two rows down at 260 texels a tile, so a tile is
    // slightly larger than its 256-texel face.
    EXPECT_EQ(assignment->atlasWidth, 1560u);
    EXPECT_EQ(assignment->atlasHeight, 520u);
    // Identity 43 is dropped because its slot index 2 is not below the slot count of 2. The
    // remaining entries are value-initialized to 0.
    EXPECT_EQ(assignment->slotIdentities, (std::array<std::uint64_t, 8>{0, 42}));
    // In order: range, strength, face size and row count, the last two converted to float.
    EXPECT_EQ(assignment->pointShadow, (std::array<float, 4>{0.5f, 0.75f, 256.0f, 2.0f}));
    EXPECT_EQ(assignment->pointShadowAtlas, (std::array<float, 4>{1.0f / 1560, 1.0f / 520, 1.0f / 64, 1.0f}));
    EXPECT_EQ(R::PicaPointShadowRow(&*assignment, 42), 1.0f);
    EXPECT_EQ(R::PicaPointShadowRow(&*assignment, 43), -1.0f) << "not a row of this layout";
    // Row 0 does store identity 0, so a plain search would return row 0 here. Zero has to be
    // treated as "no light" before the rows are compared.
    EXPECT_EQ(R::PicaPointShadowRow(&*assignment, 0), -1.0f);
    EXPECT_EQ(R::PicaPointShadowRow(nullptr, 42), -1.0f);
}

TEST(PicaDrawPointShadows, NoAtlasNoLayoutOrNoValidRowGivesNone) {
    // Each edit spoils one property of a snapshot that is otherwise accepted, so a failure points
    // at a single check. The count of 9 exceeds the eight identities an assignment can hold, and
    // the last two edits invalidate slot 1, the one usable row.
    void (*edits[])(Tavro::NriPointShadowHistorySnapshot&) = {
        [](Tavro::NriPointShadowHistorySnapshot& h) { h.image = nullptr; },
        [](Tavro::NriPointShadowHistorySnapshot& h) { h.tileSize += 1; },
        [](Tavro::NriPointShadowHistorySnapshot& h) { h.slotCount = 9; },
        [](Tavro::NriPointShadowHistorySnapshot& h) { h.atlasWidth = 0; },
        [](Tavro::NriPointShadowHistorySnapshot& h) { h.slots[1].identity = 0; },
        [](Tavro::NriPointShadowHistorySnapshot& h) { h.slots[1].near = h.slots[1].far; },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        Tavro::NriPointShadowHistorySnapshot h = RenderedHistory();
        edits[i](h);
        EXPECT_FALSE(BuildPicaDrawPointShadowAssignment(h).has_value()) << i;
    }
    EXPECT_FALSE(BuildPicaDrawPointShadowAssignment({}).has_value()) << "the empty snapshot";
}

// ---- Surface lighting ----

// A lit, perspective opaque world draw whose vertex program the surface builder can read.
struct LitDraw {
    // The buffer has 80 leading bytes, where kLit is copied, followed by the vertex registers at
    // 16 bytes each. The view refers to this buffer, so it is assigned after the last insert,
    // which may reallocate.
    LitDraw() {
        const surface_test::Uniforms registers = surface_test::Uniforms::Lit();
        vertex.assign(80, 0);
        vertex.insert(vertex.end(), registers.bytes.begin(), registers.bytes.end());
        std::memcpy(vertex.data(), &surface_test::kLit, sizeof(surface_test::kLit));
        const float minusOne = -1.0f;
        // Byte 128 is 80 + 3 * 16, the start of register 3, so this sets that register's third
        // component to -1.
        std::memcpy(vertex.data() + 128 + 8, &minusOne, sizeof(minusOne));
        view.temporal_vertex_program.hook_layout = surface_test::Layout();
        view.vertex_uniform_bytes = vertex;
        view.composition_domain = 1;
        view.composition_layer = 1;
        view.depth_test_enabled = true;
        view.depth_write_enabled = true;
        view.light_binding.worldToView = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        environment.enabled = true;
        environment.rimLight.enabled = true;
        rim.enabled = true;
        rim.scope = R::PicaRimLightScope::ActorsAndWorld;
    }
    // The result reflects the view at the time of the call. A test that edits the view must
    // classify again, or the builder receives a classification that no longer matches the draw.
    PicaDrawClassification Classify(Tavro::SurfaceLightingMode mode = Tavro::SurfaceLightingMode::PerPixel) const {
        Tavro::EffectsSettings effects;
        effects.SurfaceLighting = mode;
        PicaDrawClassificationContext context;
        context.nativeFidelity = false;
        return ClassifyPicaDraw(view, effects, context);
    }
    // Hands out pointers to the members, so later edits to the environment or rim settings show
    // through inputs already taken, and the LitDraw must outlive them.
    PicaDrawSurfaceLightingInputs Inputs() const {
        return {.environment = &environment, .rim = &rim, .globalIllumination = &gi};
    }

    std::vector<std::uint8_t> vertex;
    R::PicaDrawView view;
    R::PicaEnvironmentLighting environment;
    R::PicaRimLightSettings rim;
    Tavro::GlobalIlluminationSettings gi;
};

TEST(PicaDrawSurfaceLighting, IsolatedDrawLosesRimGiAndTheReferenceBlock) {
    LitDraw draw;
    PicaSurfaceLightingViewCache cache;
    const PicaDrawClassification shared = draw.Classify();
    ASSERT_TRUE(shared.surfaceLightingCandidate);
    // The ordinary draw goes first to prove that the rim and GI ranges are filled in this setup;
    // otherwise the zeros expected below would prove nothing.
    const auto normal = BuildPicaDrawSurfaceLighting(draw.view, shared, draw.Inputs(), cache);
    ASSERT_TRUE(normal.has_value());
    EXPECT_FALSE(ZeroBytes(*normal, 2912, 2928)) << "rim";
    EXPECT_FALSE(ZeroBytes(*normal, 1440, 1452)) << "GI sources";

    draw.view.isolated_lighting = true;
    const PicaDrawClassification isolated = draw.Classify();
    ASSERT_TRUE(isolated.isolated);
    // Uses the same cache as the ordinary draw, so the zeros must come from the isolated
    // classification and not from a missing view.
    const auto block = BuildPicaDrawSurfaceLighting(draw.view, isolated, draw.Inputs(), cache);
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(ZeroBytes(*block, 2960, 2976));
    EXPECT_TRUE(ZeroBytes(*block, 2912, 2928)) << "rim";
    EXPECT_TRUE(ZeroBytes(*block, 1440, 1456)) << "GI sources";
}

TEST(PicaDrawSurfaceLighting, ReferenceBlockKeptOnlyForUnlitFragmentPerPixelDraws) {
    LitDraw draw;
    PicaSurfaceLightingViewCache cache;
    const auto perPixel = BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), draw.Inputs(), cache);
    const auto native = BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(Tavro::SurfaceLightingMode::NativePBR),
                                                     draw.Inputs(), cache);
    ASSERT_TRUE(perPixel && native);
    const auto lightingView = R::BuildPicaSurfaceLightingView(*draw.view.light_binding.worldToView);
    // Calls the underlying builder directly with the same inputs to obtain the expected reference
    // value. subspan(80) skips the leading bytes so that the registers start at index 0.
    const auto built = R::BuildPicaSurfaceLightingUniforms(
        draw.view.temporal_vertex_program.hook_layout, surface_test::kLit, std::span(draw.vertex).subspan(80),
        draw.view.light_binding, draw.environment, &*lightingView, nullptr);
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(perPixel->baked_reference_up, built->baked_reference_up) << "kept as the builder wrote it";
    EXPECT_TRUE(ZeroBytes(*native, 2960, 2976));
    // The mode is per-pixel again here, so fragment lighting alone accounts for the cleared range.
    draw.view.fragment_features.fragment_lighting = true;
    const auto fragmentLit = BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), draw.Inputs(), cache);
    ASSERT_TRUE(fragmentLit);
    EXPECT_TRUE(ZeroBytes(*fragmentLit, 2960, 2976));
}

TEST(PicaDrawSurfaceLighting, RimNeedsAnOpaqueDepthWritingTargetedDraw) {
    // The unedited draw meets the conditions for rim light, and each edit removes one. Actors
    // scope refuses it because the fixture is not marked as actor geometry.
    void (*edits[])(LitDraw&) = {
        [](LitDraw& d) { d.environment.rimLight.enabled = false; },
        [](LitDraw& d) { d.rim.enabled = false; },
        [](LitDraw& d) { d.rim.scope = R::PicaRimLightScope::Actors; },
        [](LitDraw& d) { d.view.depth_write_enabled = false; },
        [](LitDraw& d) { d.view.composition_layer = 2; },
        [](LitDraw& d) { d.view.native_projected_shadow = true; },
        [](LitDraw& d) {
            d.view.blend_enabled = true;
            d.view.blend_destination_color = 7;
        },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        LitDraw draw;
        edits[i](draw);
        EXPECT_FALSE(PicaDrawReceivesRim(draw.view, draw.Classify(), draw.environment, draw.rim)) << i;
    }
    LitDraw actor;
    actor.rim.scope = R::PicaRimLightScope::Actors;
    actor.view.native_actor_geometry = true;
    EXPECT_TRUE(PicaDrawReceivesRim(actor.view, actor.Classify(), actor.environment, actor.rim));
    // Blending on its own does not rule out rim light. Source times one plus destination times
    // zero overwrites the pixel, so the draw still counts as opaque, unlike the edit above that
    // changes the destination factor.
    actor.view.blend_enabled = true;  // replacing blend: add, one, zero
    EXPECT_TRUE(PicaDrawReceivesRim(actor.view, actor.Classify(), actor.environment, actor.rim));
}

TEST(PicaDrawSurfaceLighting, NativePbrKeepsTheBlockOnlyWithAMaterial) {
    using Tavro::SurfaceLightingMode;
    // The second argument matters for NativePBR alone; the two per-pixel modes keep the block even
    // when it is false.
    EXPECT_FALSE(PicaSurfaceLightingKeepsBlock(SurfaceLightingMode::NativePBR, false));
    EXPECT_TRUE(PicaSurfaceLightingKeepsBlock(SurfaceLightingMode::NativePBR, true));
    EXPECT_TRUE(PicaSurfaceLightingKeepsBlock(SurfaceLightingMode::PerPixelPBR, false));
    EXPECT_TRUE(PicaSurfaceLightingKeepsBlock(SurfaceLightingMode::PerPixel, false));
}

// A placed light that casts shadows reads the row holding its identity; the block carries the
// receiver vectors.
TEST(PicaDrawSurfaceLighting, AShadowedLightGetsItsRowAndTheBlockTheReceiverVectors) {
    LitDraw draw;
    // A reference into the draw's environment, which the inputs also point at. Changing the
    // identity further down therefore reaches the second build without making new inputs.
    R::PicaPlacedLight& lamp = draw.environment.placedLights[0];
    lamp.identity = 42;
    lamp.kind = R::PicaPlacedLightKind::Point;
    lamp.reach = 20.0f;
    lamp.castShadows = true;
    lamp.linearColorTimesIntensity = {1.0f, 1.0f, 1.0f};
    draw.environment.placedLightCount = 1;
    const auto assignment = BuildPicaDrawPointShadowAssignment(RenderedHistory());
    ASSERT_TRUE(assignment.has_value());
    PicaSurfaceLightingViewCache cache;
    PicaDrawSurfaceLightingInputs inputs = draw.Inputs();
    inputs.pointShadows = &*assignment;
    const auto block = BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), inputs, cache);
    ASSERT_TRUE(block.has_value());
    // The fourth colour component carries the shadow row as a float, with -1 for no row, because
    // row 0 is a valid value.
    EXPECT_EQ(block->placed_lights[0].color[3], 1.0f) << "row 1 holds light 42";
    EXPECT_EQ(block->point_shadow, assignment->pointShadow);
    EXPECT_EQ(block->point_shadow_atlas, assignment->pointShadowAtlas);

    lamp.identity = 7;  // no row of its own
    const auto unshadowed = BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), inputs, cache);
    ASSERT_TRUE(unshadowed.has_value());
    EXPECT_EQ(unshadowed->placed_lights[0].color[3], -1.0f);
}

TEST(PicaDrawSurfaceLighting, HiZReflectionsSetByte2652) {
    LitDraw draw;
    PicaSurfaceLightingViewCache cache;
    PicaDrawSurfaceLightingInputs inputs = draw.Inputs();
    inputs.reflections = Tavro::ReflectionMode::HiZ;
    EXPECT_EQ(FloatAt(*BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), inputs, cache), 2652), 1.0f);
    // Another reflection mode must leave the value at 0, so it marks HiZ specifically and not
    // reflections in general.
    inputs.reflections = Tavro::ReflectionMode::FidelityFXSSSR;
    EXPECT_EQ(FloatAt(*BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), inputs, cache), 2652), 0.0f);
}

TEST(PicaDrawSurfaceLighting, ViewIsRebuiltOnlyWhenTheMatrixChanges) {
    LitDraw draw;
    PicaSurfaceLightingViewCache cache;
    for (int i = 0; i < 3; ++i) BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), draw.Inputs(), cache);
    // Builds() is a running total: one build serves three draws, the changed matrix makes it 2,
    // and three attempts with a NaN matrix bring it to 2 + 3 = 5.
    EXPECT_EQ(cache.Builds(), 1u);
    (*draw.view.light_binding.worldToView)[12] = 2.0f;
    BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), draw.Inputs(), cache);
    EXPECT_EQ(cache.Builds(), 2u);

    (*draw.view.light_binding.worldToView)[13] = std::numeric_limits<float>::quiet_NaN();
    for (int i = 0; i < 3; ++i) {
        // The NaN view cannot be built, so this environment-lit draw gets no block at all.
        EXPECT_FALSE(BuildPicaDrawSurfaceLighting(draw.view, draw.Classify(), draw.Inputs(), cache).has_value());
    }
    EXPECT_EQ(cache.Builds(), 5u) << "a NaN never matches the cached key";
    // A failed build also drops the view of the previous matrix, so a caller cannot pick up a
    // stale one.
    EXPECT_EQ(cache.Cached(), nullptr);
}

// ---- Water ----

TEST(PicaDrawWater, CataloguedSurfaceWithoutBodiesUsesAnEmptyList) {
    PicaDrawWaterInputs water;
    water.bounds = std::pair{std::array<float, 3>{0, 0, 0}, std::array<float, 3>{10, 1, 10}};
    water.catalogued = true;
    const auto view = R::BuildPicaSurfaceLightingView({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ASSERT_TRUE(view.has_value());
    // Being catalogued is enough to want water, even with no bodies to draw from.
    EXPECT_TRUE(PicaDrawWantsWater(water, &*view, nullptr));
    EXPECT_EQ(PicaDrawWaterBodies(nullptr, water).count, 0u);
    R::PicaSurfaceLightingUniforms block{};
    ApplyPicaDrawWater(block, *view, nullptr, water, 1.0f, nullptr);
    EXPECT_EQ(FloatAt(block, 2524), 8.0f) << "whole-water mode with no bodies";
    // Not catalogued and no scene bodies: no water step.
    water.catalogued = false;
    EXPECT_FALSE(PicaDrawWantsWater(water, &*view, nullptr));
    water.fallbackBody = R::PicaSceneWaterBody{.surfaceY = 3.0f};
    // Without scene bodies the fallback body becomes the single entry of the list.
    EXPECT_EQ(PicaDrawWaterBodies(nullptr, water).count, 1u);
    EXPECT_FALSE(PicaDrawWantsWater(water, nullptr, nullptr)) << "needs the cached view";
}

TEST(PicaDrawWater, TallCataloguedFloorFlagSetsTheFloorHeight) {
    const auto view = R::BuildPicaSurfaceLightingView({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    ASSERT_TRUE(view.has_value());
    PicaDrawWaterInputs water;
    water.catalogued = true;
    water.catalogueFlags = 4;
    // The height is compared with half of the longer horizontal side: 0 - (-7) = 7 against 4 / 2 =
    // 2, so the surface counts as tall and its minimum y is stored.
    water.bounds = std::pair{std::array<float, 3>{0, -7, 0}, std::array<float, 3>{4, 0, 2}};  // 7 > 4 / 2
    R::PicaSurfaceLightingUniforms block{};
    ApplyPicaDrawWater(block, *view, nullptr, water, 1.0f, nullptr);
    EXPECT_EQ(FloatAt(block, 2636), -7.0f);
    water.bounds->first[1] = -1.0f;  // 1 < 2: flat
    ApplyPicaDrawWater(block, *view, nullptr, water, 1.0f, nullptr);
    EXPECT_NE(FloatAt(block, 2636), -1.0f);
}

struct FlowDraw {
    FlowDraw() {
        // 80 leading bytes plus 96 registers of 16 bytes, all zero until Offsets writes to them.
        vertex.assign(80 + 96 * 16, 0);
        auto& bytes = view.temporal_vertex_program.hook_layout.texture_coordinates[0].bytes;
        bytes.fill(0);
        bytes[0] = 1;
        // These two bytes match the registers 10 and 11 that Offsets fills with u and v.
        bytes[12] = 10;
        bytes[13] = 11;
        bytes[28] = 1;
        view.vertex_uniform_bytes = vertex;
        view.geometry_identity = 42;
        block.water_view_translation[3] = 1.0f;
        sample.version = 1;
        sample.simulationRateHz = 30;
        sample.historyEpoch = 1;
        sample.subframes = 1;
        sample.frameSeconds = 1.0f / 30.0f;
    }
    // Writes the fourth component, at byte 12, of registers 10 and 11. The view refers to the same
    // buffer, so the next call sees the new offsets without reassigning it.
    void Offsets(float u, float v) {
        std::memcpy(vertex.data() + 80 + 10 * 16 + 12, &u, 4);
        std::memcpy(vertex.data() + 80 + 11 * 16 + 12, &v, 4);
    }
    std::vector<std::uint8_t> vertex;
    R::PicaDrawView view;
    R::PicaSurfaceLightingUniforms block{};
    R::PicaFrameTemporalSample sample;
    std::unordered_map<std::uint64_t, R::PicaWaterFlowTrack> tracks;
};

TEST(PicaDrawWaterFlow, SecondSampleWritesVelocityAndWeight) {
    FlowDraw draw;
    ASSERT_TRUE(draw.view.temporal_vertex_program.hook_layout.texture_coordinates[0].Available());
    draw.sample.currentSequence = 10;
    draw.Offsets(0.1f, 0.2f);
    // The first sample has nothing to be compared with: it starts the track, returns false and
    // leaves the weight at 0.
    EXPECT_FALSE(ApplyPicaDrawWaterFlow(draw.block, draw.tracks, draw.view, draw.sample));
    EXPECT_EQ(FloatAt(draw.block, 2648), 0.0f);
    draw.sample.currentSequence = 11;
    draw.Offsets(0.13f, 0.2f);
    EXPECT_TRUE(ApplyPicaDrawWaterFlow(draw.block, draw.tracks, draw.view, draw.sample));
    // One sequence step moves u by 0.13 - 0.10 = 0.03, and the block stores 0.03 / 30 = 0.001. The
    // tolerance absorbs the rounding of the subtraction.
    EXPECT_NEAR(FloatAt(draw.block, 2640), 0.03f / 30.0f, 1e-6f);
    EXPECT_EQ(FloatAt(draw.block, 2648), 1.0f);
}

TEST(PicaDrawWaterFlow, RefusedInputsLeaveTheTracksAlone) {
    void (*edits[])(FlowDraw&) = {
        [](FlowDraw& d) { d.block.water_view_translation[3] = 0.0f; },
        [](FlowDraw& d) { d.sample.historyEpoch = 0; },
        [](FlowDraw& d) { d.view.temporal_vertex_program.hook_layout.texture_coordinates[0].bytes[28] = 0; },
        [](FlowDraw& d) { d.Offsets(std::numeric_limits<float>::infinity(), 0.0f); },
        [](FlowDraw& d) { d.view.vertex_uniform_bytes = std::span(d.vertex).first(80 + 11 * 16); },
    };
    for (std::size_t i = 0; i < std::size(edits); ++i) {
        FlowDraw draw;
        draw.sample.currentSequence = 5;
        edits[i](draw);
        EXPECT_FALSE(ApplyPicaDrawWaterFlow(draw.block, draw.tracks, draw.view, draw.sample)) << i;
        // A refusal must come before the track is created, or bad input would become the base for
        // the next velocity.
        EXPECT_TRUE(draw.tracks.empty()) << i;
    }
}

TEST(PicaDrawWaterFlow, MapIsEmptiedAt4097Tracks) {
    FlowDraw draw;
    draw.sample.currentSequence = 3;
    // The keys run from 1000 to 5095 and so avoid the draw's identity 42, whose own track then
    // becomes number 4097.
    for (std::uint64_t i = 0; i < 4096; ++i) draw.tracks[1000 + i] = {.frame = 2, .samples = 1};
    ApplyPicaDrawWaterFlow(draw.block, draw.tracks, draw.view, draw.sample);
    EXPECT_EQ(draw.tracks.size(), 4097u) << "4096 tracks are kept";
    draw.tracks[42] = {.frame = 2, .samples = 1};  // the draw's own track, about to continue
    // Key 42 already existed, so 999 is what raises the count to 4098. The next call empties the
    // map before looking up the draw, and its track restarts with one sample and no velocity.
    draw.tracks[999] = {};
    ASSERT_EQ(draw.tracks.size(), 4098u);
    EXPECT_FALSE(ApplyPicaDrawWaterFlow(draw.block, draw.tracks, draw.view, draw.sample));
    ASSERT_EQ(draw.tracks.size(), 1u);
    EXPECT_EQ(draw.tracks.at(42).samples, 1u) << "a fresh track";
}

// ---- Directional shadow receiver ----

TEST(PicaDrawReceiver, UnboundBindingUsesTheShortForm) {
    const Tavro::PicaDirectionalShadowReceiverUniforms unbound =
        Tavro::BuildPicaSurfaceShadowReceiverBinding({}, {}, Tavro::PicaDirectionalShadowHistoryState{});
    EXPECT_EQ(unbound.status, 0);
    EXPECT_FALSE(PicaReceiverHistoryBound(unbound));
    EXPECT_EQ(PicaReceiverUploadBytes(unbound), 2928u);
    Tavro::PicaDirectionalShadowReceiverUniforms bound;
    bound.block[44] = 1;
    EXPECT_TRUE(PicaReceiverHistoryBound(bound));
    // A bound history does not by itself select the long upload: the value 1 still sends 2928
    // bytes, while 3 sends 5728.
    EXPECT_EQ(PicaReceiverUploadBytes(bound), 2928u);
    bound.block[44] = 3;
    EXPECT_EQ(PicaReceiverUploadBytes(bound), 5728u);
}

TEST(PicaDrawReceiver, LightTableSources) {
    const std::array<PicaDrawFragmentLight, 8> none{};
    R::PicaSurfaceLightingUniforms block{};
    // The fourth component of direction_enabled is the switch. Slot 0 is on without a position;
    // slot 1 is off but has a position and radius, which shows that "positional" is worked out
    // independently of "enabled".
    block.lights[0].direction_enabled = {0, 0, -1, 1};
    block.lights[1].direction_enabled = {0, 1, 0, 0};
    block.lights[1].position_radius = {1, 2, 3, 5};
    EXPECT_FALSE(BuildPicaSurfaceShadowLightTable(block, false, none).has_value()) << "no key, points or material";

    // The non-zero fourth component turns the key light on. It lands in slot 8, after the eight
    // block lights.
    block.environment_directions[0] = {0, -1, 0, 0.5f};
    auto table = BuildPicaSurfaceShadowLightTable(block, false, none);
    ASSERT_TRUE(table.has_value());
    EXPECT_TRUE((*table)[0].enabled);
    EXPECT_FALSE((*table)[0].positional);
    EXPECT_FALSE((*table)[1].enabled);
    EXPECT_TRUE((*table)[1].positional);
    EXPECT_TRUE((*table)[8].enabled);
    EXPECT_EQ((*table)[8].direction, (std::array<float, 3>{0, -1, 0}));
    EXPECT_EQ((*table)[8].slot, 8);
    EXPECT_FALSE((*table)[10].enabled);

    block.environment_directions[0][3] = 0.0f;
    // Slots 10 and 11 both come on, although only the first scene point was given a position.
    block.control[1] = 3;
    block.scene_points[0].position_radius = {4, 5, 6, 7};
    table = BuildPicaSurfaceShadowLightTable(block, false, none);
    ASSERT_TRUE(table.has_value());
    EXPECT_FALSE((*table)[8].enabled);
    EXPECT_TRUE((*table)[10].enabled && (*table)[10].positional);
    EXPECT_TRUE((*table)[11].enabled);

    // With the key light and scene points off, the material flag alone yields a table. Slots 0 to
    // 7 then come from this array, so block light 0, still on, does not appear.
    std::array<PicaDrawFragmentLight, 8> fragment{};
    fragment[3] = {.present = true, .enabled = true, .direction = {1, 0, 0}};
    fragment[4] = {.present = true, .enabled = false};
    block.control[1] = 0;
    table = BuildPicaSurfaceShadowLightTable(block, true, fragment);
    ASSERT_TRUE(table.has_value());
    EXPECT_FALSE((*table)[0].enabled) << "the block's slots are not used";
    EXPECT_TRUE((*table)[3].enabled);
    EXPECT_FALSE((*table)[4].enabled);
}

}  // namespace
}  // namespace Fast
