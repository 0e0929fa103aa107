/*
 * Exercises the CPU code that turns shader registers, scene light snapshots and environment
 * settings into the surface lighting block. Most tests start from the register image of
 * Uniforms::Lit(), change a few inputs, run Build and read the resulting block member by member. A
 * refused input shows up as an empty optional, so a test first requires a block before reading
 * one. Water and rim have their own assign functions, which write into a block that already
 * exists. Comparisons are exact where the sample numbers are exact in binary, and use a tolerance
 * where trigonometry or an external reference script is involved.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "fast/tavro/shaders/variants/pica_native_surface_lighting.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_builder.h"
#include "fast/tavro/shaders/variants/pica_surface_rim_assignment.h"
#include "fast/tavro/shaders/variants/pica_surface_water_assignment.h"
#include "surface_lighting_test_support.h"
#include "tavro_native/scene/pica_scene_main_directional.h"

namespace Fast::Renderer3ds {
namespace {

using namespace surface_test;
using Vec4 = std::array<float, 4>;

// Matrices here are flat arrays in column order: the translation sits at indices 12 to 14, and row
// 0 is made of elements 0, 4, 8 and 12.
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Calls the builder with the normal layout and a null last argument. The view may be null, in
// which case the inverse has to come from the registers in u. An empty result means the inputs
// were refused as a whole.
std::optional<PicaSurfaceLightingUniforms> Build(const Uniforms& u, const PicaNativeLightBinding& binding,
                                                 const PicaEnvironmentLighting& environment,
                                                 const PicaSurfaceLightingView* view,
                                                 std::uint32_t booleans = kLit) {
    return BuildPicaSurfaceLightingUniforms(Layout(), booleans, u.bytes, binding, environment, view, nullptr);
}

TEST(PicaSurfaceLightingView, InversesMatchNumpyAndSingularOrNonFiniteViewsAreRefused) {
    const std::array<std::array<float, 16>, 3> matrices{{
        kIdentity,
        // A rotation about y by 30 degrees with a translation.
        {0.8660254f, 0, -0.5f, 0, 0, 1, 0, 0, 0.5f, 0, 0.8660254f, 0, 10, -20, 30, 1},
        // Sheared and scaled.
        {2, 0.5f, 0, 0, 0.25f, 3, 0.1f, 0, -1, 0, 0.5f, 0, 1, 2, 3, 1},
    }};
    for (const auto& m : matrices) {
        const auto view = BuildPicaSurfaceLightingView(m);
        ASSERT_TRUE(view);
        std::ostringstream command;
        command.precision(9);
        // The script receives the 16 matrix elements followed by the nine elements of the computed
        // inverse, row by row, and prints a single error figure. Nine significant digits carry a
        // float through text without loss.
        command << TAVRO_PYTHON3 << ' ' << VARIANTS_TEST_DIR << "/surface_view_reference.py";
        for (const float f : m) command << ' ' << f;
        for (const auto& row : view->view_to_world_linear) {
            // The fourth component is padding of a three-component row and has to be zero; it is
            // not sent to the script.
            EXPECT_EQ(row[3], 0.0f);
            command << ' ' << row[0] << ' ' << row[1] << ' ' << row[2];
        }
        EXPECT_LT(std::stod(RunCommand(command.str())), 1e-5);
        // world_to_view holds rows, so each one gathers every fourth element of the column-ordered
        // input, with the translation component last.
        EXPECT_EQ(view->world_to_view[0], (Vec4{m[0], m[4], m[8], m[12]}));
        EXPECT_EQ(view->world_to_view[2], (Vec4{m[2], m[6], m[10], m[14]}));
    }
    // det 1e-11 passes, det 1e-13 is below the 1e-12 floor; a NaN anywhere (even in the unused row) fails.
    std::array<float, 16> small = kIdentity;
    // The determinant of a diagonal matrix is the product of its diagonal: 1e-4 * 1e-4 * 1e-3 =
    // 1e-11 here, and 1e-5 * 1e-5 * 1e-3 = 1e-13 for the second try.
    small[0] = small[5] = 1e-4f;
    small[10] = 1e-3f;
    EXPECT_TRUE(BuildPicaSurfaceLightingView(small));
    small[0] = small[5] = 1e-5f;
    EXPECT_FALSE(BuildPicaSurfaceLightingView(small));
    std::array<float, 16> nan = kIdentity;
    nan[15] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(BuildPicaSurfaceLightingView(nan));

    PicaSurfaceLightingRows out{};
    // A marker value: after the failed inversion it has to be still there, which shows that a
    // refusal does not write this element.
    out[1][1] = 7.0f;
    // The second row is twice the first, so the determinant is exactly zero.
    const PicaSurfaceLightingRows singular{{{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 1, 0}}};
    EXPECT_FALSE(InvertViewLinear(singular, out));
    EXPECT_EQ(out[1][1], 7.0f);
}

// Reads the lights straight from register bytes, without a view or environment. Being selected and
// contributing are separate: a light is selected by w being exactly 1, and contributes only if its
// product with the material is not black.
TEST(PicaNativeSurfaceLighting, ReadsSelectedLightsAndRefusesUnsafeReads) {
    Uniforms u = Uniforms::Lit();
    u.Set(kLights[1], {1, 0, 0, 1.0000001f});  // off the select value by one step: not selected
    u.Set(kLights[1] + 1, {1, 1, 1, 0});
    u.Set(kLights[2], {0, 1, 0, 1});  // selected, but black
    // The register two past a light's first one is its ambient colour. This light gives no diffuse
    // light, yet its 0.5 still raises the red of the resolved ambient from 0.25 to 0.75.
    u.Set(kLights[2] + 2, {0.5f, 0, 0, 0});
    const auto native = ReadPicaNativeSurfaceLighting(Layout(), kLit, u.bytes);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->enabled, 1u);
    // Only bit 0 is set: light 1 is not selected and light 2 is black.
    EXPECT_EQ(native->contribution_mask, 1u);
    // The mode is 2 when some light contributes, 1 when only ambient is left, and 0 when the
    // lighting boolean is clear.
    EXPECT_EQ(native->mode, 2);
    // The direction comes out negated, so it points toward the light. Negative zero compares equal
    // to zero, so the signs of x and y are not pinned by this check.
    EXPECT_EQ(native->lights[0].direction_enabled, (Vec4{-0.0f, -0.0f, 1, 1}));
    EXPECT_EQ(native->lights[1].direction_enabled[3], 0.0f);
    EXPECT_EQ(native->lights[2].direction_enabled[3], 1.0f);
    EXPECT_EQ(native->resolved_ambient, (std::array<float, 3>{0.75f, 0.25f, 0.25f}));

    const auto unlit = ReadPicaNativeSurfaceLighting(Layout(), 0, u.bytes);
    ASSERT_TRUE(unlit);
    EXPECT_EQ(unlit->mode, 0);
    EXPECT_EQ(unlit->contribution_mask, 0u);
    EXPECT_EQ(unlit->resolved_ambient, (std::array<float, 3>{}));

    Uniforms ambient_only = Uniforms::Lit();
    // A black diffuse material cancels the light although the light's own colour is unchanged,
    // which drops the mode from 2 to 1.
    ambient_only.Set(kDiffuse, {0, 0, 0, 1});
    EXPECT_EQ(ReadPicaNativeSurfaceLighting(Layout(), kLit, ambient_only.bytes)->mode, 1);

    // The last light register (38) ends at byte 624: one byte short fails, as does a NaN or a bad layout.
    const std::span<const std::uint8_t> all(u.bytes);
    EXPECT_TRUE(ReadPicaNativeSurfaceLighting(Layout(), kLit, all.first(16 * 39)));
    EXPECT_FALSE(ReadPicaNativeSurfaceLighting(Layout(), kLit, all.first(16 * 39 - 1)));
    EXPECT_FALSE(ReadPicaNativeSurfaceLighting(Layout(), kLit, {}));
    Uniforms nan = Uniforms::Lit();
    // An infinity in a register that is read is enough to refuse the whole read.
    nan.Set(kAmbient, {1, std::numeric_limits<float>::infinity(), 1, 1});
    EXPECT_FALSE(ReadPicaNativeSurfaceLighting(Layout(), kLit, nan.bytes));
    auto layout = Layout();
    layout.surface.bytes[10] = 94;
    EXPECT_FALSE(ReadPicaNativeSurfaceLighting(layout, kLit, u.bytes));
}

// GoogleTest constructs a new fixture for each test, so changes to the members do not carry over.
// The defaults describe a lit draw with no scene snapshots bound. Dereferencing the view is valid
// because the identity matrix can be inverted.
class PicaSurfaceLightingBuilder : public ::testing::Test {
protected:
    PicaSurfaceLightingView view_ = *BuildPicaSurfaceLightingView(kIdentity);
    Uniforms uniforms_ = Uniforms::Lit();
    PicaNativeLightBinding binding_;
    PicaEnvironmentLighting environment_;
};

TEST_F(PicaSurfaceLightingBuilder, ClearLightingBooleanStillGivesABlockWithTheLightsZeroed) {
    // The boolean word 0 replaces kLit, while the registers still hold a complete light. The zeros
    // below therefore come from the boolean and not from empty registers.
    const auto block = Build(uniforms_, binding_, environment_, nullptr, 0);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->control, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(block->lights[0].direction_enabled, Vec4{});
    EXPECT_EQ(block->lights[0].diffuse, Vec4{});
    EXPECT_EQ(block->environment_parameters, (Vec4{0, 1, 0, 0}));
    // Without a view the inverse comes from the vertex program's view registers.
    EXPECT_EQ(block->view_to_world_linear[1], (Vec4{0, 1, 0, 0}));

    const auto lit = Build(uniforms_, binding_, environment_, nullptr);
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->control[0], 1u);
    EXPECT_EQ(lit->lights[0].diffuse, (Vec4{0.5f, 0.5f, 0.5f, 0}));
    EXPECT_EQ(lit->resolved_ambient, (Vec4{0.25f, 0.25f, 0.25f, 0}));

    Uniforms off_select = uniforms_;
    // The select value is compared exactly here too, so 0.999 leaves the light out.
    off_select.Set(kLights[0], {0, 0, -1, 0.999f});
    EXPECT_EQ(Build(off_select, binding_, environment_, nullptr)->lights[0].diffuse, Vec4{});
    Uniforms singular = uniforms_;
    // Clears one row of the view registers. With no view passed, the builder depends on inverting
    // them, and a singular matrix refuses the block.
    singular.Set(kView + 2, {0, 0, 0, 0});
    EXPECT_FALSE(Build(singular, binding_, environment_, nullptr));
    auto no_transform = Layout();
    // A layout without a vertex transform is refused even though a usable view is passed.
    no_transform.transform = PicaVertexTransformLayout::Absent();
    EXPECT_FALSE(BuildPicaSurfaceLightingUniforms(no_transform, kLit, uniforms_.bytes, binding_, environment_, &view_,
                                                  nullptr));
}

// A point light bound to a hardware slot can reach the block by two routes: rescaled in its slot,
// or through the scene's list of point lights. The test takes each route in turn and checks that
// the light is never counted in both.
TEST_F(PicaSurfaceLightingBuilder, PointSourcesAreRescaledOrLeftToTheSceneSnapshot) {
    binding_.slots[0] = {.kind = 2, .address = 77, .position = {1, 2, 3}, .colour = {2, 1, 0.5f},
                         .slotColour = {0.5f, 0, 0.25f}, .radius = 50};
    EXPECT_FALSE(Build(uniforms_, binding_, environment_, nullptr));  // a point source needs the view
    std::array<float, 16> translated = kIdentity;
    // Moves the view by 10 along x, so the world position (1, 2, 3) becomes (11, 2, 3) in the
    // block.
    translated[12] = 10;
    const auto moved = *BuildPicaSurfaceLightingView(translated);
    auto block = Build(uniforms_, binding_, environment_, &moved);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->lights[0].position_radius, (Vec4{11, 2, 3, 50}));
    // r: 0.5 / 0.5 * 2, g: unknown reference so 1 * 1, b: 0.5 / 0.25 * 0.5; w: no shadow slot.
    EXPECT_EQ(block->lights[0].diffuse, (Vec4{2, 1, 1, -1}));

    auto points = std::make_shared<PicaScenePointLights>();
    points->count = 1;
    // The id equals the slot's address, 77, which is how the two entries are recognised as the
    // same light.
    points->lights[0] = {.id = 77, .position = {1, 2, 3}, .colour = {1, 1, 1}, .radius = 40, .group = 2};
    binding_.pointLights = points;
    // Group 2 scales the light it owns: colour 1 times tint 0.5 times intensity 2 gives 1 in
    // green, and radius 40 times 0.5 gives 20.
    environment_.scenePointLightGroups[2].colorTint = {1, 0.5f, 0.25f};
    environment_.scenePointLightGroups[2].intensity = 2;
    environment_.scenePointLightGroups[2].radiusScale = 0.5f;
    block = Build(uniforms_, binding_, environment_, &moved);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->lights[0].diffuse, Vec4{});  // once, through the scene list
    EXPECT_EQ(block->control[1], 1u);
    EXPECT_EQ(block->scene_points[0].position_radius, (Vec4{11, 2, 3, 20}));
    EXPECT_EQ(block->scene_points[0].color, (Vec4{2, 1, 0.5f, -1}));

    // The binding shares this snapshot, so the change is seen by the next build. Group 4 is
    // refused, and the whole block with it rather than just this light.
    points->lights[0].group = 4;
    EXPECT_FALSE(Build(uniforms_, binding_, environment_, &moved));
}

// With a black diffuse material, lights multiplied by it would vanish. The ambient material (0.5,
// 0.25, 1) takes its place for the scene, environment and placed lights, which is why the same
// ratio returns in each expected colour.
TEST_F(PicaSurfaceLightingBuilder, ZeroDiffuseMakesTheAmbientTheMaterialColour) {
    uniforms_.Set(kDiffuse, {0, 0, 0, 1});
    uniforms_.Set(kAmbient, {0.5f, 0.25f, 1, 1});
    auto directional = std::make_shared<PicaSceneDirectionalLights>();
    directional->count = 1;
    directional->lights[0] = {.source = 5, .direction = {0, 0, 1}, .colour = {1, 1, 1}};
    binding_.directionalLights = directional;
    environment_.enabled = true;
    environment_.nativeDirectStrength = 2;
    environment_.preserveSceneBrightness = false;
    environment_.nativeAmbientStrength = 0.5f;
    environment_.directionalLights[1] = {.directionTowardSource = {0, 1, 0}, .color = {1, 1, 1}, .intensity = 3};
    environment_.placedLightCount = 1;
    environment_.placedLights[0] = {.kind = PicaPlacedLightKind::Omni, .linearColorTimesIntensity = {2, 2, 2},
                                    .reach = 10};
    const auto block = Build(uniforms_, binding_, environment_, &view_);
    ASSERT_TRUE(block);
    // Light colour 1 times the material times nativeDirectStrength 2: 0.5 becomes 1, 0.25 becomes
    // 0.5 and 1 becomes 2.
    EXPECT_EQ(block->scene_directional_colors[0], (Vec4{1, 0.5f, 2, 0}));
    EXPECT_EQ(block->environment_colors[1], (Vec4{0.5f, 0.25f, 1, 0}));
    // The intensity of 3 travels in w and is not multiplied into the colour checked above.
    EXPECT_EQ(block->environment_directions[1], (Vec4{0, 1, 0, 3}));
    EXPECT_EQ(block->placed_lights[0].color, (Vec4{1, 0.5f, 2, -1}));
    // The count of placed lights is stored from bit 8 upward; the bits below it are zero in this
    // setup.
    EXPECT_EQ(block->control[3], 1u << 8);
    EXPECT_EQ(block->environment_parameters, (Vec4{0, 0.5f, 1, 1}));
    // Ambient: material ambient x (1, 1, 1) x 0.2; resolved = native x 0.5 + that.
    EXPECT_FLOAT_EQ(block->environment_ambient[1], 0.05f);
    // The native ambient in green is 0.25 times the material's 0.25, or 0.0625. Halved it is
    // 0.03125, and with the environment's 0.05 the sum is 0.08125.
    EXPECT_FLOAT_EQ(block->resolved_ambient[1], 0.25f * 0.25f * 0.5f + 0.05f);
    // The hardware light is dropped: the environment gives native lights no local strength.
    EXPECT_EQ(block->lights[0].diffuse, Vec4{});
}

// The block has room for 2 scene directionals, 32 scene points and 16 placed lights. Exactly full
// is accepted; one more of one kind refuses the block instead of cutting the list short.
TEST_F(PicaSurfaceLightingBuilder, SnapshotsBeyondTheBlockMakeItEmpty) {
    environment_.enabled = true;
    auto directional = std::make_shared<PicaSceneDirectionalLights>();
    directional->count = 2;
    binding_.directionalLights = directional;
    environment_.placedLightCount = 16;
    environment_.nativeDirectStrength = 1;
    // The placed lights get a reach, and the points below a radius, so that the full build is
    // accepted and the later cases differ from it in their counts alone.
    for (auto& light : environment_.placedLights) light.reach = 1;
    auto points = std::make_shared<PicaScenePointLights>();
    points->count = 32;
    for (auto& light : points->lights) light.radius = 1;
    binding_.pointLights = points;
    const auto full = Build(uniforms_, binding_, environment_, &view_);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->control[1], 32u);
    EXPECT_EQ(full->control[2], 2u);
    EXPECT_EQ(full->control[3] >> 8, 16u);
    const struct {
        const char* name;
        std::uint32_t directionals, points, placed;
    } cases[] = {{"3 directionals", 3, 32, 16}, {"33 points", 2, 33, 16}, {"17 placed lights", 2, 32, 17}};
    for (const auto& c : cases) {
        directional->count = c.directionals;
        points->count = c.points;
        environment_.placedLightCount = c.placed;
        EXPECT_FALSE(Build(uniforms_, binding_, environment_, &view_)) << c.name;
    }
}

// When only ambient is left from the hardware lights, the scene's main light is written as a baked
// reference, next to the environment's key light. Near the horizon the sun fades, and that fade
// has to reach the reference, the key and the scene light alike.
TEST_F(PicaSurfaceLightingBuilder, BakedModeWritesTheKeyWithZeroIntensity) {
    uniforms_.Set(kLights[0] + 1, {0, 0, 0, 0});  // no contributing light: mode 1
    auto directional = std::make_shared<PicaSceneDirectionalLights>();
    directional->count = 1;
    // The caster names the light by its source, so the light with source 9 is the main one.
    directional->caster = 9;
    // The length of 2 is deliberate: it is passed on unchanged to the block, while the elevation
    // used for the fade must not be doubled by it.
    directional->up = {0, 2, 0};
    // The sun 2 degrees below the horizon: t = (sin -2deg + sin 4deg) / sin 4deg, about a half.
    const float elevation = -2.0f * 3.14159265f / 180.0f;
    directional->lights[0] = {.source = 9, .direction = {std::cos(elevation), std::sin(elevation), 0},
                              .colour = {0.5f, 1, 2}, .sky = true};
    binding_.directionalLights = directional;
    environment_.enabled = true;
    environment_.nativeDirectStrength = 1;
    environment_.keyLightDirection = KeyLightDirectionMode::SceneMain;
    // The intensity of 0 ends up in the direction's w. The colour is still computed, so the shader
    // can know the key even though it adds no light.
    environment_.directionalLights[0] = {.directionTowardSource = {0, 0, 1}, .color = {1, 0.5f, 1}, .intensity = 0};
    const auto block = Build(uniforms_, binding_, environment_, &view_);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->baked_reference_up, (Vec4{0, 2, 0, 1}));
    // 0.0697565 is the sine of 4 degrees. The sine of -2 degrees is about -0.0349, so t is about
    // 0.4997 and the smoothstep below gives about 0.4995. Red is then close to 0.25 and blue close
    // to 1.
    const float t = (std::sin(elevation) + 0.0697565f) / 0.0697565f;
    const float fade = t * t * (3 - 2 * t);
    EXPECT_NEAR(block->baked_reference_key[0], 0.5f * fade, 1e-5);
    EXPECT_NEAR(block->baked_reference_key[2], 2.0f * fade, 1e-5);
    // The key follows the scene's main light, not the authored direction; w 0.
    EXPECT_NEAR(block->environment_directions[0][0], std::cos(elevation), 1e-6);
    EXPECT_NEAR(block->environment_directions[0][1], std::sin(elevation), 1e-6);
    EXPECT_EQ(block->environment_directions[0][2], 0.0f);
    EXPECT_EQ(block->environment_directions[0][3], 0.0f);
    EXPECT_NEAR(block->environment_colors[0][1], 0.5f * fade, 1e-5);
    EXPECT_NEAR(block->scene_directional_colors[0][2], 2.0f * fade, 1e-5);

    // No usable main light: the scene-following key turns black; authored keeps its colour.
    directional->caster = 3;
    directional->lights[0].colour = {0, 0, 0};
    EXPECT_EQ(ResolvePicaEnvironmentKeyColor(environment_, directional.get()), (std::array<float, 3>{}));
    environment_.keyLightDirection = KeyLightDirectionMode::Authored;
    EXPECT_EQ(ResolvePicaEnvironmentKeyColor(environment_, directional.get()), (std::array<float, 3>{1, 0.5f, 1}));
}

// The kind, the two-sided flag and the spread share one float: kind + 8 if two-sided + 16 * (180 -
// degrees), with the degrees rounded and held between 1 and 180. For example 44.6 rounds to 45,
// giving 135 * 16 + 4 = 2164.
TEST_F(PicaSurfaceLightingBuilder, SpreadIsClampedToWholeDegrees) {
    environment_.enabled = true;
    environment_.placedLightCount = 5;
    const struct {
        PicaPlacedLightKind kind;
        float spread;
        bool two_sided;
        float code;
    } cases[] = {
        {PicaPlacedLightKind::Rectangle, 0.4f, false, 179 * 16 + 3},
        {PicaPlacedLightKind::Disc, 200.0f, true, 4 + 8},
        {PicaPlacedLightKind::Disc, 44.6f, false, 135 * 16 + 4},
        {PicaPlacedLightKind::Spot, 10.0f, false, 2},
        {PicaPlacedLightKind::Sun, 10.0f, false, 5},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto& light = environment_.placedLights[i];
        light = {.kind = cases[i].kind, .widthAxisWorld = {0, 0, 2}, .reach = 5, .halfExtents = {3, 4},
                 .cosBeamHalfAngle = 0.5f, .cosCoreHalfAngle = 0.9f, .spreadDegrees = cases[i].spread,
                 .twoSided = cases[i].two_sided};
    }
    environment_.placedLights[4].reach = 0;  // a sun needs no reach
    const auto block = Build(uniforms_, binding_, environment_, &view_);
    ASSERT_TRUE(block);
    // Requires all five lights to be present, since the loop below pairs each case with the block
    // entry of the same index.
    ASSERT_EQ(block->control[3] >> 8, 5u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(block->placed_lights[i].axis_kind[3], cases[i].code) << i;
    }
    // The width axis is multiplied by its half extent without being normalised, 2 * 3 = 6, and w
    // takes the other half extent.
    EXPECT_EQ(block->placed_lights[0].tangent_shape, (Vec4{0, 0, 6, 4}));
    // A spot uses the same member for the cosines of its beam and core angles.
    EXPECT_EQ(block->placed_lights[3].tangent_shape, (Vec4{0.5f, 0.9f, 0, 0}));
}

TEST(PicaSurfaceWater, KeepsTheFourLargestOverlapsInOrderAndWrapsTheClock) {
    PicaSurfaceLightingUniforms block{};
    std::array<float, 16> m = kIdentity;
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    const auto view = *BuildPicaSurfaceLightingView(m);
    PicaSceneWaterBodies bodies;
    // Each body is min x, min z, max x, max z and surface height. Ranked by overlap with the box,
    // 400, 100, 25 and 25 fill the four places, and the body with area 1 is left out.
    const std::array<PicaSceneWaterBody, 7> list{{
        {0, 0, 10, 10, 0},     // area 100
        {0, 0, 5, 5, 0},       // 25
        {0, 0, 10, 10, 50},    // too high
        {0, 0, 20, 20, -3},    // 400 (clamped to the box)
        {0, 0, 5, 5, 0},       // 25, after the other 25
        {30, 30, 40, 40, 0},   // outside
        {-10, -10, 1, 1, 0},   // 1
    }};
    std::copy(list.begin(), list.end(), bodies.bodies.begin());
    bodies.count = 7;
    std::array<PicaWaterRing, 16> rings{};
    rings[3] = {1, 2, 3, 0.5f};
    // The box spans 0 to 20 in x and z and -1 to 1 in y. The body at -3 is kept although it lies
    // below the box, while the one at 50 is not.
    AssignPicaSurfaceWater(block, view, bodies, {0, -1, 0}, {20, 1, 20}, 3601.5f, false, &rings);
    EXPECT_EQ(block.water_footprints[0], (Vec4{0, 0, 20, 20}));
    EXPECT_EQ(block.water_footprints[1], (Vec4{0, 0, 10, 10}));
    EXPECT_EQ(block.water_heights, (Vec4{-3, 0, 0, 0}));
    // The first three components are the view's translation and w is the number of bodies kept, 4.
    EXPECT_EQ(block.water_view_translation, (Vec4{1, 2, 3, 4}));
    EXPECT_EQ(block.water_optics, (Vec4{0.02f, 0.08f, 0.6f, 1.0f}));
    // The clock of 3601.5 seconds is stored as 1.5, which keeps the float small and precise in the
    // shader.
    EXPECT_EQ(block.water_ripples, (Vec4{1.5f, 1, 1, -1.0e9f}));
    EXPECT_EQ(block.water_rings[3], (Vec4{1, 2, 3, 0.5f}));

    // The two bodies of area 25 keep snapshot order: body 1 is fourth, body 4 dropped.
    bodies.bodies[1].surfaceY = 0.5f;
    AssignPicaSurfaceWater(block, view, bodies, {0, -1, 0}, {20, 1, 20}, -5.0f, true, nullptr);
    // Index 2 carries the 0.5 just given to body 1, so it comes before body 4, which has the same
    // area.
    EXPECT_EQ(block.water_heights, (Vec4{-3, 0, 0.5f, 0}));
    // The flag passed as true adds 8 to the count of 4.
    EXPECT_EQ(block.water_view_translation[3], 12.0f);
    // A negative clock is stored as zero, not wrapped.
    EXPECT_EQ(block.water_ripples[0], 0.0f);
    EXPECT_EQ(block.water_rings[3], (Vec4{1, 2, 3, 0.5f}));  // left as it was
}

TEST(PicaSurfaceRim, AzimuthAndEachInvalidSettingSwitchOff) {
    PicaRimLightSettings rim;
    rim.enabled = true;
    rim.intensity = 2;
    rim.sharpness = 3;
    rim.azimuth = 90;
    rim.coverage = 0.5f;
    rim.color = {1, 0.5f, 0};
    PicaSurfaceLightingUniforms block{};
    AssignPicaSurfaceRim(block, rim);
    // The third component tells the source: 1 for the authored direction, 2 for the scene lights
    // as checked further down.
    EXPECT_EQ(block.rim, (Vec4{2, 3, 1, 0.5f}));
    EXPECT_EQ(block.rim_color, (Vec4{1, 0.5f, 0, 0}));
    // The direction is the sine and cosine of the azimuth, so 90 degrees points along x. The
    // cosine is only nearly zero in float arithmetic.
    EXPECT_FLOAT_EQ(block.rim_direction[0], 1.0f);
    EXPECT_NEAR(block.rim_direction[1], 0.0f, 1e-6);

    PicaRimLightSettings scene = rim;
    scene.source = PicaRimLightSource::SceneLights;
    AssignPicaSurfaceRim(block, scene);
    // With the scene lights as source, the authored coverage and colour are not used and are
    // written as zero.
    EXPECT_EQ(block.rim, (Vec4{2, 3, 2, 0}));
    EXPECT_EQ(block.rim_color, Vec4{});

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        // A plain function pointer accepts only lambdas without captures, so the NaN is handed
        // over as an argument.
        void (*spoil)(PicaRimLightSettings&, float);
    } cases[] = {
        {"off", [](PicaRimLightSettings& s, float) { s.enabled = false; }},
        {"intensity 0", [](PicaRimLightSettings& s, float) { s.intensity = 0; }},
        {"intensity 9", [](PicaRimLightSettings& s, float) { s.intensity = 9; }},
        {"sharpness 0.5", [](PicaRimLightSettings& s, float) { s.sharpness = 0.5f; }},
        {"azimuth 181", [](PicaRimLightSettings& s, float) { s.azimuth = 181; }},
        {"azimuth NaN", [](PicaRimLightSettings& s, float n) { s.azimuth = n; }},
        {"coverage 1.5", [](PicaRimLightSettings& s, float) { s.coverage = 1.5f; }},
        {"colour 1.5", [](PicaRimLightSettings& s, float) { s.color[1] = 1.5f; }},
        {"source 2", [](PicaRimLightSettings& s, float) { s.source = static_cast<PicaRimLightSource>(2); }},
    };
    for (const auto& c : cases) {
        // Starts again from the valid settings, so each case has exactly one bad value. The block
        // still holds the scene variant when the first case runs, which shows that switching off
        // clears old values.
        PicaRimLightSettings spoilt = rim;
        c.spoil(spoilt, nan);
        AssignPicaSurfaceRim(block, spoilt);
        EXPECT_EQ(block.rim, Vec4{}) << c.name;
        EXPECT_EQ(block.rim_color, Vec4{}) << c.name;
        EXPECT_EQ(block.rim_direction, Vec4{}) << c.name;
    }
}

// The main light is the caster if it is usable, otherwise another usable light, otherwise none.
// Each step below spoils or repairs one property, and later steps build on the state left by
// earlier ones.
TEST(PicaSceneMainDirectional, AnUnusableCasterGivesWayToTheOtherLight) {
    PicaSceneDirectionalLights lights;
    lights.count = 2;
    lights.caster = 8;
    lights.lights[0] = {.source = 7, .direction = {0, 1, 0}, .colour = {1, 1, 1}};
    lights.lights[1] = {.source = 8, .direction = {0, 1, 0}, .colour = {1, 1, 1}};
    // The caster wins although it is second in the list; the result points into the snapshot
    // itself.
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), &lights.lights[1]);
    lights.lights[1].colour = {-1, 0, 0};
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), &lights.lights[0]);
    lights.lights[1].colour = {1, 1, 1};
    // A direction this short has no reliable orientation, so the light counts as unusable.
    lights.lights[1].direction = {0, 0.0001f, 0};
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), &lights.lights[0]);
    // The second light still has its short direction, so now neither is usable.
    lights.lights[0].colour = {0, 0, 0};
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), nullptr);
    lights.lights[0].colour = {1, 1, 1};
    // Both lights are usable again, which leaves the count of 3 as the only reason for the null
    // result.
    lights.lights[1].direction = {0, 1, 0};
    lights.count = 3;
    EXPECT_EQ(FindPicaSceneMainDirectional(lights), nullptr);
}

}  // namespace
}  // namespace Fast::Renderer3ds
