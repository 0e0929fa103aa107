// The grass environment record and the prepared placement: the record's layout against the blade
// vertex shader, how each member is filled, the view basis, the position-to-clip choice, and the
// motion history.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fast/tavro/grass/grass_blade_shaders.h"
#include "fast/tavro/grass/grass_environment_record.h"
#include "fast/tavro/grass/grass_motion_history.h"
#include "fast/tavro/grass/grass_world_placement.h"
#include "grass_python_reference.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using namespace Fast::Tavro;
using Vec3 = std::array<float, 3>;

// The shader declares the record as the element of an array named environments, and this test
// compares text: it compiles the shader, takes the printed reflection and searches it for the
// stride and the member offsets that the C++ compiler gives the struct. Moving, adding or resizing
// a member on one side alone makes a search fail here instead of giving wrong values on screen.
TEST(GrassEnvironmentRecord, MatchesTheBladeVertexShaderReflection) {
    const std::string reflection =
        tavro_test::RunGlslangValidator(BuildGrassVertexShader(), tavro_test::GlslStage::Vertex, {"-q"}).output;
    // The stride is the distance between neighbouring records in the buffer. If it differed from
    // sizeof, record 0 would still be read correctly while record 1 and later ones would be read
    // shifted.
    EXPECT_NE(reflection.find("topLevelArrayStride " + std::to_string(sizeof(GrassEnvironmentRecord))),
              std::string::npos)
        << reflection;
    // Names are spelled as the shader spells them. The toon members sit in a nested struct, so
    // their offset is the sum of two offsetof values: where toon starts in the record plus where
    // the member starts in toon.
    struct Member {
        const char* name;
        std::size_t offset;
    } const members[] = {
        {"color_and_mode", offsetof(GrassEnvironmentRecord, color_and_mode)},
        {"lut", offsetof(GrassEnvironmentRecord, lut)},
        {"wind_direction_time", offsetof(GrassEnvironmentRecord, wind_direction_time)},
        {"wind_primary", offsetof(GrassEnvironmentRecord, wind_primary)},
        {"wind_detail", offsetof(GrassEnvironmentRecord, wind_detail)},
        {"camera_position", offsetof(GrassEnvironmentRecord, camera_position)},
        {"appearance_root", offsetof(GrassEnvironmentRecord, appearance_root)},
        {"appearance_tip", offsetof(GrassEnvironmentRecord, appearance_tip)},
        {"texture_color", offsetof(GrassEnvironmentRecord, texture_color)},
        {"texture_brightness_flags", offsetof(GrassEnvironmentRecord, texture_brightness_flags)},
        {"light_directions", offsetof(GrassEnvironmentRecord, light_directions)},
        {"light_diffuse", offsetof(GrassEnvironmentRecord, light_diffuse)},
        {"light_ambient", offsetof(GrassEnvironmentRecord, light_ambient)},
        {"view_forward", offsetof(GrassEnvironmentRecord, view_forward)},
        {"view_side", offsetof(GrassEnvironmentRecord, view_side)},
        {"view_up", offsetof(GrassEnvironmentRecord, view_up)},
        {"blade_shape", offsetof(GrassEnvironmentRecord, blade_shape)},
        {"tuft_lod", offsetof(GrassEnvironmentRecord, tuft_lod)},
        {"distance_lod", offsetof(GrassEnvironmentRecord, distance_lod)},
        {"tuft_style", offsetof(GrassEnvironmentRecord, tuft_style)},
        {"toon.control", offsetof(GrassEnvironmentRecord, toon) + offsetof(ToonSurfaceParameters, control)},
        {"toon.flags", offsetof(GrassEnvironmentRecord, toon) + offsetof(ToonSurfaceParameters, flags)},
        {"toon.thresholds", offsetof(GrassEnvironmentRecord, toon) + offsetof(ToonSurfaceParameters, thresholds)},
        {"native_lighting", offsetof(GrassEnvironmentRecord, native_lighting)},
        {"rim_distance", offsetof(GrassEnvironmentRecord, rim_distance)},
        {"previous_position_to_clip", offsetof(GrassEnvironmentRecord, previous_position_to_clip)},
        {"previous_camera_time", offsetof(GrassEnvironmentRecord, previous_camera_time)},
        {"motion_state", offsetof(GrassEnvironmentRecord, motion_state)},
    };
    int found = 0;
    // A renamed member and an unread one look the same here, since both are missing from the text.
    // That is why the matches are counted as well.
    for (const Member& member : members) {
        // The closing comma ends the number, so an expected offset of 16 cannot be satisfied by a
        // printed offset of 160.
        const std::string expected =
            std::string("environments.") + member.name + ": offset " + std::to_string(member.offset) + ",";
        // Members the shader never reads are absent from the reflection; those it reads must agree.
        if (reflection.find(std::string("environments.") + member.name + ":") == std::string::npos) continue;
        ++found;
        EXPECT_NE(reflection.find(expected), std::string::npos) << expected;
    }
    // Without this floor an empty reflection would skip every member and check no offset. The
    // table has 28 entries, so up to eight may be absent because the shader does not read them.
    EXPECT_GE(found, 20) << reflection;
}

struct Fixture {
    InteractiveGrassSettings settings;
    ToonSurfaceParameters toon;
    GrassEnvironmentFrame frame;
    GrassShadingEnvironment shading;

    Fixture() {
        settings.Budget.DrawDistance = 900.0f;
        settings.Wind.DirectionDegrees = 90.0f;
        settings.Wind.Strength = 0.5f;
        settings.Wind.Speed = 2.0f;
        settings.JorvInteraction.MaximumBend = 0.8f;
        settings.Appearance.BladeTwistDegrees = 180.0f;
        settings.Appearance.TextureColorInfluence = 0.4f;
        settings.Performance.FarTuftBladeCount = 6;
        toon.control = {4, 0.1f, 1, 0};
        // The 7 in the second slot is a marker. The builder has to replace it with 0 or 1
        // depending on the lighting, so a 7 in the record would mean the slot was copied straight
        // through.
        toon.flags = {1, 7, 2, 0};
        frame.settings = &settings;
        frame.toon = &toon;
        frame.visualTime = 12.5f;
        shading.fog.enabled = 1;
        shading.fog.color = {0.25f, 0.5f, 0.75f};
        // One table entry differs from the rest, so finding the pair again at lut[3] shows that
        // the table keeps its indices.
        shading.fog.table[3] = {0.5f, -0.125f};
        // Build does not read this depth, because it takes its own as an argument. It matters for
        // PrepareGrassPlacement, which gets the shading through the mesh.
        shading.depth = {2.0f, -1.0f, 1, 1};
    }

    // Depth is an argument so that the fog cases can vary its w component alone. The camera
    // position is fixed at (1, 2, 3), and passing nullopt as the average stands for a texture
    // without a valid mean colour.
    GrassEnvironmentRecord Build(const std::array<float, 4>& depth,
                                 const std::optional<Vec3>& average = Vec3{0.2f, 0.3f, 0.4f}) const {
        return BuildGrassEnvironmentRecord(frame, shading, depth, {1, 2, 3}, average);
    }
};

TEST(GrassEnvironmentRecord, MembersComeFromTheSettingsTheMeshAndTheFrame) {
    Fixture f;
    const GrassEnvironmentRecord r = f.Build({2, -1, 1, 1});
    // 90 degrees becomes the direction (0, 1). The first component needs a tolerance because pi/2
    // rounded to float has a cosine of about -4e-8, not exactly zero.
    EXPECT_NEAR(r.wind_direction_time[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(r.wind_direction_time[1], 1.0f);
    EXPECT_EQ(r.wind_direction_time[2], 12.5f);
    EXPECT_EQ(r.wind_direction_time[3], 0.5f);
    EXPECT_EQ(r.wind_primary[0], 2.0f);
    EXPECT_EQ(r.wind_detail[2], 0.8f);
    // This slot is an on/off flag for wind, not a strength: it is 1 at strength 0.5 and 0 further
    // down, where the strength is set to 0.
    EXPECT_EQ(r.wind_detail[3], 1.0f);
    EXPECT_EQ(r.camera_position, (GrassVec4{1, 2, 3, 0}));
    EXPECT_EQ(r.appearance_root[3], 1.0f);
    EXPECT_EQ(r.texture_color, (GrassVec4{0.2f, 0.3f, 0.4f, 0.4f}));
    // The twist is set in degrees and stored in radians, so 180 becomes pi.
    EXPECT_FLOAT_EQ(r.blade_shape[3], 3.1415927f);
    EXPECT_EQ(r.tuft_lod, (GrassVec4{0.8f, 900.0f, 6.0f, 0.2f}));  // no reference distance: the draw distance
    EXPECT_EQ(r.distance_lod[0], 900.0f);
    // The flag is inverted: it is 1 while midrange clusters are off, as here, and 0 once they are
    // enabled below.
    EXPECT_EQ(r.tuft_style[3], 1.0f);
    EXPECT_EQ(r.rim_distance, (GrassVec4{200.0f, 800.0f, 1.0f, 0.0f}));
    EXPECT_EQ(r.toon.control, f.toon.control);
    EXPECT_EQ(r.toon.flags, (GrassVec4{1, 0, 2, 0}));  // lit only with a light
    EXPECT_EQ(r.native_lighting, (std::array<std::uint32_t, 4>{}));
    EXPECT_EQ(r.motion_state, GrassVec4{});

    // The same fixture is built a second time with three settings changed. The reference distance
    // of 300 now takes the place of the 900 draw distance in tuft_lod[1].
    f.settings.Performance.LodReferenceDistance = 300.0f;
    f.settings.Performance.MidrangeClustersEnabled = true;
    f.settings.Wind.Strength = 0.0f;
    const GrassEnvironmentRecord other = f.Build({2, -1, 1, 1}, std::nullopt);
    EXPECT_EQ(other.tuft_lod[1], 300.0f);
    EXPECT_EQ(other.tuft_style[3], 0.0f);
    EXPECT_EQ(other.wind_detail[3], 0.0f);
    EXPECT_EQ(other.texture_color, GrassVec4{});  // no valid average colour: zero, influence included
}

// Fog needs three things at once: the setting that receives it, fog enabled in the shading, and a
// depth w of exactly 1. The w of 0.5 shows that being nonzero is not enough.
TEST(GrassEnvironmentRecord, FogAppliesOnlyWithTheGuestDepthMapping) {
    struct Case {
        const char* name;
        bool receiveFog;
        std::uint8_t enabled;
        std::uint8_t flip;
        float depthW;
        // The expected mode is 1 for plain fog and 2 when the depth is flipped. The last case sets
        // the flip while fog is off and still expects 0, so the flip alone never produces a mode.
        float mode;  // 0: no fog
    } const cases[] = {
        {"fog", true, 1, 0, 1.0f, 1.0f},       {"flipped fog", true, 1, 1, 1.0f, 2.0f},
        {"w 0.5", true, 1, 0, 0.5f, 0.0f},     {"w 0", true, 1, 0, 0.0f, 0.0f},
        {"not received", false, 1, 0, 1.0f, 0.0f}, {"fog off", true, 0, 1, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.settings.Appearance.ReceiveFog = c.receiveFog;
        f.shading.fog.enabled = c.enabled;
        f.shading.fog.flipDepth = c.flip;
        const GrassEnvironmentRecord r = f.Build({0, 0, 0, c.depthW});
        // The fixture fills the fog colour and table in every case, so the zeros show that the
        // builder leaves out all fog data and not just the mode.
        if (c.mode == 0.0f) {
            EXPECT_EQ(r.color_and_mode, GrassVec4{}) << c.name;
            EXPECT_EQ(r.lut[3], (std::array<float, 2>{})) << c.name;
        } else {
            EXPECT_EQ(r.color_and_mode, (GrassVec4{0.25f, 0.5f, 0.75f, c.mode})) << c.name;
            EXPECT_EQ(r.lut[3], (std::array<float, 2>{0.5f, -0.125f})) << c.name;
        }
    }
}

TEST(GrassEnvironmentRecord, TheFirstLightCountLightsAreFilled) {
    // The count runs one past the three lights filled in here. At 4 all three are expected in the
    // record and the count is still stored as 4.
    for (std::uint8_t n = 0; n <= 4; ++n) {
        Fixture f;
        for (std::size_t i = 0; i < 3; ++i) {
            // Light 1 gets 0 in its last field and the others get 1. That field comes out as the w
            // component of the light's direction.
            f.shading.lights[i] = {{1.0f + i, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}, std::uint8_t(i != 1)};
        }
        f.shading.lightCount = n;
        const GrassEnvironmentRecord r = f.Build({0, 0, 0, 0});
        EXPECT_EQ(r.texture_brightness_flags[3], static_cast<float>(n));
        EXPECT_EQ(r.toon.flags[1], n > 0 ? 1.0f : 0.0f);
        for (std::size_t i = 0; i < 3; ++i) {
            // With n = 2, light 0 has direction x = 1 and w = 1, light 1 has x = 2 and w = 0, and
            // light 2 is all zero even though the shading holds values for it.
            const bool filled = i < n;
            EXPECT_EQ(r.light_directions[i][0], filled ? 1.0f + i : 0.0f) << int(n) << " " << i;
            EXPECT_EQ(r.light_directions[i][3], filled && i != 1 ? 1.0f : 0.0f) << int(n) << " " << i;
            EXPECT_EQ(r.light_diffuse[i][0], filled ? 0.5f : 0.0f);
            EXPECT_EQ(r.light_ambient[i][3], 0.0f);
        }
    }
    // A light is present but the setting refuses lighting, so both flags must be 0. The setting
    // outranks the light count.
    Fixture unlit;
    unlit.settings.Appearance.ReceiveLighting = false;
    unlit.shading.lightCount = 1;
    const GrassEnvironmentRecord r = unlit.Build({0, 0, 0, 0});
    EXPECT_EQ(r.toon.flags[1], 0.0f);
    EXPECT_EQ(r.texture_brightness_flags[2], 0.0f);
}

TEST(GrassEnvironmentRecord, NativeLightingTakesTheLayerShadowModeAndPassthroughScale) {
    Fixture f;
    // This record starts without lights, so its lit flag is 0. Applying native lighting sets that
    // flag to 1 by itself.
    GrassEnvironmentRecord r = f.Build({0, 0, 0, 0});
    // Fields 1, 2 and 3 (bits 2, 4, 6): 1 + 2 + 3 = 6; bits above 15 are ignored.
    ApplyGrassNativeLighting(r, 5, true, (1u << 2) | (2u << 4) | (3u << 6) | 0xFFFF0000u, 0x41);
    // The scale is two to the power of the summed fields, here 2^6 = 64. The second value is 3
    // with the shadow argument true and 1 with it false.
    EXPECT_EQ(r.native_lighting, (std::array<std::uint32_t, 4>{5, 3, 64, 0x41}));
    EXPECT_EQ(r.toon.flags[1], 1.0f);
    // The second call works on the same record. All four values are replaced, none is combined
    // with the earlier ones, and a field sum of 0 gives the scale 2^0 = 1.
    ApplyGrassNativeLighting(r, 0, false, 0, 0);
    EXPECT_EQ(r.native_lighting, (std::array<std::uint32_t, 4>{0, 1, 1, 0}));
}

TEST(GrassViewBasis, FollowsTheCameraAndIsZeroWhenDegenerate) {
    // The offset (3, 0, 4) has length 5, so forward is (0.6, 0, 0.8). Crossing it with the y axis
    // gives the side (-0.8, 0, 0.6).
    const GrassViewBasis basis = BuildGrassViewBasis({0, 0, 0}, {3, 0, 4});
    EXPECT_FLOAT_EQ(basis.forward[0], 0.6f);
    EXPECT_FLOAT_EQ(basis.forward[2], 0.8f);
    EXPECT_FLOAT_EQ(basis.side[0], -0.8f);
    EXPECT_FLOAT_EQ(basis.side[2], 0.6f);
    EXPECT_FLOAT_EQ(basis.up[1], 1.0f);  // side x forward
    // Eye and target coincide, so there is no direction to normalise. The result must be zero
    // vectors, not the NaN that dividing by a zero length would give.
    const GrassViewBasis same = BuildGrassViewBasis({1, 2, 3}, {1, 2, 3});
    EXPECT_EQ(same.forward, Vec3{});
    EXPECT_EQ(same.side, Vec3{});
    EXPECT_EQ(same.up, Vec3{});
    // Looking straight down is a valid direction, so forward is kept. It is parallel to the y
    // axis, which makes the cross product zero, and side and up stay zero with it.
    const GrassViewBasis down = BuildGrassViewBasis({0, 5, 0}, {0, 0, 0});
    EXPECT_EQ(down.forward, (Vec3{0, -1, 0}));
    EXPECT_EQ(down.side, Vec3{});
    EXPECT_EQ(down.up, Vec3{});
}

// A perspective matrix, column-major, looking down -z from `eye`.
std::array<float, 16> Perspective(const Vec3& eye) {
    std::array<float, 16> m{};
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[10] = -1.0f;
    m[11] = -1.0f;  // w = -z
    m[14] = -0.1f;
    // Translate by -eye: column 3 gets -(M * eye).
    for (int row = 0; row < 4; ++row) {
        // The subtraction keeps the -0.1 already stored in m[14]. For the eye (0, 1, 5) the last
        // column becomes (0, -1, 4.9, 5), so a point at height z gets w = 5 - z, which is zero at
        // the eye.
        m[12 + row] -= m[row] * eye[0] + m[4 + row] * eye[1] + m[8 + row] * eye[2];
    }
    return m;
}

// The result is in clip coordinates without the division by w, so two matrices are compared before
// any perspective scaling can hide a difference.
std::array<float, 4> Apply(const std::array<float, 16>& m, const Vec3& p) {
    std::array<float, 4> c{};
    for (int row = 0; row < 4; ++row) c[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
    return c;
}

// A mesh with local vertices brings its own local-to-clip transform, while grass is placed in
// world space. Multiplying by the inverse of worldFromLocal turns that transform into a
// world-to-clip one, and when this cannot be done the camera's matrix is used.
TEST(GrassPlacementProjection, TheMeshsOwnProjectionNeedsAnInvertibleWorldTransform) {
    const std::array<float, 16> camera = Perspective({0, 1, 5});
    GrassSceneMesh mesh;
    mesh.worldSpaceVertices = false;
    mesh.positionToClipValid = true;
    // World: scale 2, then translate (10, 0, -3). The clip transform takes local points.
    mesh.worldFromLocal = {2, 0, 0, 10, 0, 2, 0, 0, 0, 0, 2, -3, 0, 0, 0, 1};
    const std::array<float, 16> view = Perspective({20, 2, 40});
    std::array<float, 16> clipOfLocal{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            // The two matrices are stored differently: view is column-major, while worldFromLocal
            // is row-major with its translation at indices 3, 7 and 11. Hence 4 * k + row for one
            // and 4 * k + column for the other; the product is column-major again.
            for (int k = 0; k < 4; ++k) sum += view[4 * k + row] * mesh.worldFromLocal[4 * k + column];
            clipOfLocal[4 * column + row] = sum;
        }
    }
    mesh.positionToClip = clipOfLocal;
    const GrassPlacementProjection own = ChooseGrassPlacementProjection(camera, {0, 1, 5}, mesh);
    EXPECT_EQ(own.projectionFlag, 1u);
    // The inverse has to cancel the world transform, so the chosen matrix must act on world points
    // just as view does. The tolerance covers float rounding in the product and the inverse.
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{12, 3, -7}}) {
        const std::array<float, 4> expected = Apply(view, p);
        const std::array<float, 4> got = Apply(own.positionToClip, p);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], expected[k], 1e-3f) << k;
    }
    // The position is the eye of the mesh's own view, (20, 2, 40), and not the camera eye (0, 1,
    // 5) passed in.
    EXPECT_NEAR(own.cameraPosition[0], 20.0f, 1e-3f);
    EXPECT_NEAR(own.cameraPosition[2], 40.0f, 1e-3f);

    // Each case spoils one precondition of the mesh's own projection. In the nearly singular case
    // the scales multiply to 1e-5 * 1e-5 * 1e-3 = 1e-13, which is not zero but too small for a
    // usable inverse.
    struct Case {
        const char* name;
        void (*change)(GrassSceneMesh&);
    } const cameraCases[] = {
        {"singular", [](GrassSceneMesh& m) { m.worldFromLocal[10] = 0.0f; }},
        {"nearly singular", [](GrassSceneMesh& m) { m.worldFromLocal = {1e-5f, 0, 0, 0, 0, 1e-5f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}; }},
        {"not finite", [](GrassSceneMesh& m) { m.worldFromLocal[0] = INFINITY; }},
        {"world-space vertices", [](GrassSceneMesh& m) { m.worldSpaceVertices = true; }},
        {"no clip transform", [](GrassSceneMesh& m) { m.positionToClipValid = false; }},
    };
    for (const Case& c : cameraCases) {
        // Every case changes a fresh copy, so a fallback can only come from that case's own
        // change.
        GrassSceneMesh changed = mesh;
        c.change(changed);
        const GrassPlacementProjection p = ChooseGrassPlacementProjection(camera, {7, 7, 7}, changed);
        EXPECT_EQ(p.projectionFlag, 0u) << c.name;
        EXPECT_EQ(p.positionToClip, camera) << c.name;
        // The eye passed in is (7, 7, 7), yet z must be 5. The position is recovered from the
        // camera matrix, and the argument is used only if that gives no eye.
        EXPECT_NEAR(p.cameraPosition[2], 5.0f, 1e-4f) << c.name;
    }
    // Without an eye in the matrix the camera's eye position serves.
    const GrassPlacementProjection flat = ChooseGrassPlacementProjection(std::array<float, 16>{}, {7, 8, 9}, GrassSceneMesh{});
    EXPECT_EQ(flat.cameraPosition, (Vec3{7, 8, 9}));
}

TEST(GrassPreparedPlacement, CarriesTheDrawStatePrototype) {
    Fixture f;
    GrassSceneMesh mesh;
    mesh.shading = f.shading;
    const std::array<float, 16> camera = Perspective({0, 1, 5});
    // This mesh meets all conditions for its own projection: local vertices, a valid clip
    // transform and an invertible world transform, here the identity.
    const GrassPreparedPlacement guest = [&] {
        GrassSceneMesh own = mesh;
        own.worldSpaceVertices = false;
        own.positionToClipValid = true;
        own.worldFromLocal = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        own.positionToClip = camera;
        return PrepareGrassPlacement(f.frame, camera, {0, 1, 5}, {0.01f, -0.02f}, own, std::nullopt);
    }();
    EXPECT_EQ(guest.projectionFlag, 1u);
    EXPECT_EQ(guest.depthState, (std::array<float, 4>{2, -1, 1, 1}));
    EXPECT_EQ(guest.jitter, (std::array<float, 4>{0.01f, -0.02f, 0, 0}));
    EXPECT_EQ(guest.environment.color_and_mode[3], 1.0f);  // fog with the guest depth mapping
    // Preparation leaves these two at their defaults. The placement itself is attached in a later
    // step, once it has been resolved.
    EXPECT_EQ(guest.rootOffset, 0u);
    EXPECT_EQ(guest.placement, nullptr);

    const GrassPreparedPlacement renderer = PrepareGrassPlacement(f.frame, camera, {0, 1, 5}, {0, 0}, mesh, std::nullopt);
    EXPECT_EQ(renderer.projectionFlag, 0u);
    EXPECT_EQ(renderer.depthState, (std::array<float, 4>{2, -1, 1, 0}));  // no guest projection: no depth flag
    // The cleared depth flag has a second effect: the environment is built with w = 0, so the fog
    // that the same shading gave the guest mesh is dropped.
    EXPECT_EQ(renderer.environment.color_and_mode, GrassVec4{});
    EXPECT_NEAR(renderer.environment.camera_position[1], 1.0f, 1e-4f);
}

std::shared_ptr<const GrassWorldPlacement> EnvironmentPlacement(std::uint64_t world) {
    auto placement = std::make_shared<GrassWorldPlacement>();
    placement->world = world;
    placement->transformVersion = 1;
    return placement;
}

// clipX marks which call the data came from. It is stored in the first matrix element and in the
// camera's z, so the history tests can tell one frame's values from another's.
GrassPreparedPlacement Prepared(std::shared_ptr<const GrassWorldPlacement> placement, float clipX,
                                std::uint32_t projectionFlag = 0) {
    GrassPreparedPlacement prepared;
    prepared.placement = std::move(placement);
    prepared.positionToClip[0] = clipX;
    prepared.jitter = {0.25f, -0.5f, 0, 0};
    prepared.cameraPosition = {1, 2, clipX};
    prepared.projectionFlag = projectionFlag;
    return prepared;
}

TEST(GrassMotionHistory, TheKeyIsTheReferenceHashOfPlacementAndTarget) {
    // The reference is the 64-bit FNV-1a hash over 20 little-endian bytes without padding: the
    // world, the target key and a 32-bit value. Python integers do not overflow, so the mask
    // reproduces the wraparound of 64-bit arithmetic.
    const std::string reference = grass_test::RunReference(
        "-c \"import struct\nh=0xcbf29ce484222325\nfor b in struct.pack('<QQI',0x1122334455667788,0xA0B0C0D0E0F00102,"
        "0xDEADBEEF):\n h=((h^b)*0x100000001b3)&0xFFFFFFFFFFFFFFFF\nprint('%016x'%h)\"");
    ASSERT_FALSE(reference.empty());
    char key[32];
    // The newline in the format matches the one Python's print adds, so the two strings can be
    // compared whole. The leading zeros of %016 matter for the same reason.
    std::snprintf(key, sizeof key, "%016llx\n",
                  static_cast<unsigned long long>(
                      GrassMotionKey(*EnvironmentPlacement(0x1122334455667788ull), 0xA0B0C0D0E0F00102ull, 0xDEADBEEF)));
    EXPECT_EQ(reference, key);
}

TEST(GrassMotionHistory, ConsecutiveFramesGivePreviousDataAndGapsOrNewProjectionsDoNot) {
    GrassMotionHistory history;
    const auto a = EnvironmentPlacement(1);
    const auto b = EnvironmentPlacement(2);
    std::vector<GrassEnvironmentRecord> records(2);
    std::vector<GrassPreparedPlacement> frame{Prepared(a, 1.0f), Prepared(b, 2.0f, 1)};
    // The frame index is 10, the target 0xA and the time 3.0. Every later call is judged against
    // what this one stored.
    UpdateGrassMotionHistory(history, frame, records, 10, 0xA, 1, 3.0f, true);
    EXPECT_EQ(records[0].motion_state, GrassVec4{});  // nothing before
    EXPECT_EQ(history.size(), 2u);

    frame = {Prepared(a, 5.0f), Prepared(b, 6.0f, 0)};  // b changed its kind of projection
    // The records are reset before each update, so a motion_state left from an earlier call cannot
    // be taken for a new one.
    records.assign(2, {});
    UpdateGrassMotionHistory(history, frame, records, 11, 0xA, 1, 3.5f, true);
    EXPECT_EQ(records[0].previous_position_to_clip[0], 1.0f);
    // All four values belong to frame 10: the camera (1, 2, 1) and the time 3.0, not the current
    // 3.5. The 1 in the third slot of motion_state tells that previous data is present.
    EXPECT_EQ(records[0].previous_camera_time, (GrassVec4{1, 2, 1, 3.0f}));
    EXPECT_EQ(records[0].motion_state, (GrassVec4{0.25f, -0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(records[1].motion_state, GrassVec4{});
    // The entry is already overwritten with frame 11, so the previous values had to be copied into
    // the record before the new ones were stored.
    EXPECT_EQ(history.at(GrassMotionKey(*a, 0xA, 1)).frame, 11u);

    // The same placement in another target is another record.
    records.assign(1, {});
    UpdateGrassMotionHistory(history, std::vector{Prepared(a, 7.0f)}, records, 12, 0xB, 1, 4.0f, true);
    EXPECT_EQ(records[0].motion_state, GrassVec4{});
    // The three entries are a and b for target 0xA from frame 11, and a for target 0xB from frame
    // 12.
    EXPECT_EQ(history.size(), 3u);  // frame 11's records are one frame old: kept

    // A skipped frame: no previous data, and the old records go.
    records.assign(1, {});
    UpdateGrassMotionHistory(history, std::vector{Prepared(a, 8.0f)}, records, 14, 0xA, 1, 5.0f, true);
    EXPECT_EQ(records[0].motion_state, GrassVec4{});
    // At frame 14 only entries from frame 13 could serve as previous data. Those from 11 and 12
    // are dropped, and the one stored now is all that remains.
    EXPECT_EQ(history.size(), 1u);

    // Without motion tracking the history is emptied and nothing gets previous data.
    records.assign(1, {});
    UpdateGrassMotionHistory(history, std::vector{Prepared(a, 9.0f)}, records, 15, 0xA, 1, 5.5f, false);
    EXPECT_TRUE(history.empty());
    EXPECT_EQ(records[0].motion_state, GrassVec4{});
}

TEST(GrassMotionHistory, EqualKeysInOneFrameShareOneRecordTheLaterWins) {
    GrassMotionHistory history;
    const auto a = EnvironmentPlacement(1);
    std::vector<GrassEnvironmentRecord> records(2);
    // Both entries share placement, target and the last key part, so they hash to one key. The
    // matrices marked 1 and 2 show which of them was stored last.
    UpdateGrassMotionHistory(history, std::vector{Prepared(a, 1.0f), Prepared(a, 2.0f)}, records, 10, 0xA, 1, 0.0f,
                             true);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.begin()->second.positionToClip[0], 2.0f);
}

}  // namespace
