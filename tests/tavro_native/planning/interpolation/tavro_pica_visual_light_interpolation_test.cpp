/*
 * Pins how InterpolateVisualLightBinding blends the lights and camera of two bindings at a
 * fraction t. Each test fills a previous and a current binding, passes both with a cache, and
 * reads the result from an output binding that later calls in the test overwrite. Point and
 * directional lights are held as shared const snapshots, so several checks compare pointers: an
 * equal pointer means the snapshot was reused, an unequal one that a blended copy was built. The
 * cache lives across the calls of a test and must hand back the right copy for each pair of
 * snapshots.
 */
#include "tavro_native/planning/tavro_pica_visual_light_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tavro_native/planning/pica_temporal_motion.h"

namespace {

using namespace TavroNativeGame;
using namespace Fast::Renderer3ds;

// Each call allocates its own snapshot, so two calls with equal lights still give different
// pointers. The list must fit in lights, since count advances without a bound check.
std::shared_ptr<const PicaScenePointLights> PointLights(std::initializer_list<PicaScenePointLight> lights) {
    auto snapshot = std::make_shared<PicaScenePointLights>();
    for (const PicaScenePointLight& light : lights) snapshot->lights[snapshot->count++] = light;
    return snapshot;
}

// Both lights get the same direction, so one expected vector serves for checking either of them.
// The caster is compared between snapshots and may be 0, which matches neither light identifier.
std::shared_ptr<const PicaSceneDirectionalLights> Directional(std::uint64_t epoch, std::uint64_t caster,
                                                              float strength, std::array<float, 3> direction) {
    auto snapshot = std::make_shared<PicaSceneDirectionalLights>();
    snapshot->lights[0] = {11, direction, {1.0f, 1.0f, 1.0f}, false};
    snapshot->lights[1] = {12, direction, {0.5f, 0.5f, 0.5f}, true};
    snapshot->count = 2;
    snapshot->epoch = epoch;
    snapshot->caster = caster;
    snapshot->strength = strength;
    return snapshot;
}

TEST(InterpolateVisualLightBinding, PointLightsBlendByIdentityAndGroupAndNewOnesKeepTheirValues) {
    PicaNativeLightBinding previous;
    PicaNativeLightBinding current;
    // Light 1 keeps its group and blends. Light 2 keeps its identifier but moves from group 5 to
    // group 6, so identity alone is not enough to pair it.
    previous.pointLights = PointLights({{1, {0, 0, 0}, {0, 0, 0}, 2.0f, 1}, {2, {9, 9, 9}, {1, 1, 1}, 1.0f, 5}});
    current.pointLights = PointLights({{1, {2, 4, 6}, {1, 1, 1}, 4.0f, 1},
                                       {2, {0, 0, 0}, {0, 0, 0}, 3.0f, 6},  // another group
                                       {3, {7, 7, 7}, {1, 0, 0}, 5.0f, 1}});  // new
    VisualSceneLightInterpolation cache;
    PicaNativeLightBinding out;
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, false);
    ASSERT_TRUE(out.pointLights);
    // The sources are shared and const, so a blend has to land in a new snapshot and not in the
    // current one.
    ASSERT_NE(out.pointLights, current.pointLights);
    const PicaScenePointLights& lights = *out.pointLights;
    EXPECT_EQ(lights.count, 3u);
    EXPECT_EQ(lights.lights[0].position, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(lights.lights[0].colour, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(lights.lights[0].radius, 3.0f);
    // A blend of light 2 would give a radius of 2, halfway from 1 to 3. The expected 3 is the
    // current value, which shows that the group change stopped the blend.
    EXPECT_EQ(lights.lights[1].radius, 3.0f);
    EXPECT_EQ(lights.lights[1].position, current.pointLights->lights[1].position);
    EXPECT_EQ(lights.lights[2].position, current.pointLights->lights[2].position);
    EXPECT_EQ(lights.lights[2].radius, 5.0f);

    // At t = 1, or with one snapshot on both sides, the current snapshot itself.
    InterpolateVisualLightBinding(previous, current, 1.0f, out, cache, false);
    // Pointer equality is stricter than equal values: no copy may be made when the current
    // snapshot is already the answer.
    EXPECT_EQ(out.pointLights, current.pointLights);
    InterpolateVisualLightBinding(current, current, 0.5f, out, cache, false);
    EXPECT_EQ(out.pointLights, current.pointLights);
    PicaNativeLightBinding unlit;
    // The unlit binding has no point lights, so there is nothing to blend from and the current
    // snapshot passes through.
    InterpolateVisualLightBinding(unlit, current, 0.5f, out, cache, false);
    EXPECT_EQ(out.pointLights, current.pointLights);
}

TEST(InterpolateVisualLightBinding, EveryDrawBindingOneSnapshotPairSharesOneInterpolatedSnapshot) {
    PicaNativeLightBinding a_previous;
    PicaNativeLightBinding a_current;
    PicaNativeLightBinding b_previous;
    PicaNativeLightBinding b_current;
    // The two previous snapshots hold equal lights but are separate objects, and the current ones
    // differ in x, 2 against 4. Halfway results are therefore 1 for pair A and 2 for pair B.
    a_previous.pointLights = PointLights({{1, {0, 0, 0}, {0, 0, 0}, 2.0f, 1}});
    a_current.pointLights = PointLights({{1, {2, 0, 0}, {0, 0, 0}, 2.0f, 1}});
    b_previous.pointLights = PointLights({{1, {0, 0, 0}, {0, 0, 0}, 2.0f, 1}});
    b_current.pointLights = PointLights({{1, {4, 0, 0}, {0, 0, 0}, 2.0f, 1}});
    a_previous.directionalLights = Directional(1, 0, 1.0f, {0, 1, 0});
    a_current.directionalLights = Directional(1, 0, 1.0f, {1, 0, 0});
    b_previous.directionalLights = Directional(1, 0, 1.0f, {0, 0, 1});
    b_current.directionalLights = Directional(1, 0, 1.0f, {1, 0, 0});

    VisualSceneLightInterpolation cache;
    PicaNativeLightBinding out;
    // Keeping every result alive stops a freed address from being reused, which could make the
    // pointer comparisons below pass or fail by accident.
    std::vector<std::shared_ptr<const PicaScenePointLights>> points;
    std::vector<std::shared_ptr<const PicaSceneDirectionalLights>> directionals;
    // Draws alternate between the two pairs: A, B, A, B, A.
    for (int draw = 0; draw < 5; ++draw) {
        const bool a = draw % 2 == 0;
        // Alternating the pairs matters: a cache that remembered only the last pair would rebuild
        // A at the third draw and return a different pointer.
        InterpolateVisualLightBinding(a ? a_previous : b_previous, a ? a_current : b_current, 0.5f, out, cache, false);
        points.push_back(out.pointLights);
        directionals.push_back(out.directionalLights);
    }
    EXPECT_EQ(points[0], points[2]);
    EXPECT_EQ(points[0], points[4]);
    EXPECT_EQ(points[1], points[3]);
    EXPECT_NE(points[0], points[1]);
    EXPECT_EQ(points[0]->lights[0].position[0], 1.0f);
    EXPECT_EQ(points[1]->lights[0].position[0], 2.0f);
    EXPECT_EQ(directionals[0], directionals[4]);
    EXPECT_EQ(directionals[1], directionals[3]);
    // The current directional snapshots of A and B hold equal values. Only their previous
    // directions differ, so the previous side has to count in the lookup too.
    EXPECT_NE(directionals[0], directionals[1]);
}

TEST(InterpolateVisualLightBinding, DirectionalLightsBlendOnlyWithinOneEpoch) {
    PicaNativeLightBinding previous;
    PicaNativeLightBinding current;
    previous.directionalLights = Directional(4, 11, 0.0f, {0, 1, 0});
    current.directionalLights = Directional(4, 11, 1.0f, {1, 0, 0});
    VisualSceneLightInterpolation cache;
    PicaNativeLightBinding out;
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, false);
    ASSERT_NE(out.directionalLights, current.directionalLights);
    // Linear, not renormalised.
    EXPECT_EQ(out.directionalLights->lights[0].direction, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(out.directionalLights->lights[1].direction, (std::array<float, 3>{0.5f, 0.5f, 0.0f}));
    EXPECT_EQ(out.directionalLights->strength, 0.5f);

    // Another shadow caster: the strength is not blended.
    previous.directionalLights = Directional(4, 12, 0.0f, {0, 1, 0});
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, false);
    // A blend would give 0.5, so 1.0 is the current strength taken whole. It also shows that the
    // cache did not return the result of the first call, although the current snapshot is the
    // same.
    EXPECT_EQ(out.directionalLights->strength, 1.0f);
    EXPECT_EQ(out.directionalLights->lights[0].direction[0], 0.5f);

    // Another epoch: not blended at all.
    previous.directionalLights = Directional(5, 11, 0.0f, {0, 1, 0});
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, false);
    EXPECT_EQ(out.directionalLights, current.directionalLights);
}

// Builds a rotation about z with the translation in element 12. Elements 4 and 5 are taken from
// the already rounded 1 and 0, so the two axes agree exactly in float.
PicaNativeLightMatrix Camera(double angle, float x) {
    PicaNativeLightMatrix m{};
    m[0] = static_cast<float>(std::cos(angle));
    m[1] = static_cast<float>(std::sin(angle));
    m[4] = -m[1];
    m[5] = m[0];
    m[10] = 1.0f;
    m[12] = x;
    m[15] = 1.0f;
    return m;
}

TEST(InterpolateVisualLightBinding, TheCameraMatrixNeedsBothSidesAndFollowsTheScrewWhenFactored) {
    PicaNativeLightBinding previous;
    PicaNativeLightBinding current;
    current.worldToView = Camera(1.0, 4.0f);
    VisualSceneLightInterpolation cache;
    PicaNativeLightBinding out;
    // A camera on the current side alone is not passed through, unlike the light snapshots: the
    // output is left without a matrix.
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, true);
    EXPECT_FALSE(out.worldToView);

    previous.worldToView = Camera(0.0, 0.0f);
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, false);
    ASSERT_TRUE(out.worldToView);
    for (std::size_t i = 0; i < 16; ++i) {
        // The comparison is exact, so the blend must use this form, previous plus difference times
        // t. An algebraically equal formula could round differently.
        EXPECT_EQ((*out.worldToView)[i], (*previous.worldToView)[i] + ((*current.worldToView)[i] - (*previous.worldToView)[i]) * 0.5f) << i;
    }
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, true);
    PicaNativeLightMatrix screw{};
    ASSERT_TRUE(InterpolatePicaRigidCameraMatrix(*previous.worldToView, *current.worldToView, 0.5f, screw));
    EXPECT_EQ(*out.worldToView, screw);
    // Blending entries of two rotations one radian apart would shrink this axis to cos(0.5), about
    // 0.88. The screw path keeps its length at 1.
    EXPECT_NEAR(std::hypot((*out.worldToView)[0], (*out.worldToView)[1]), 1.0, 1e-6);  // still a rotation

    // A sheared camera is not rigid: the entries blend.
    previous.worldToView->at(4) = 0.5f;
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, true);
    // The factored flag is still set here, so this checks the fallback. Element 4 goes from 0.5 to
    // -sin(1), about -0.84, and lands near -0.17.
    EXPECT_EQ((*out.worldToView)[4], 0.5f + ((*current.worldToView)[4] - 0.5f) * 0.5f);
}

TEST(InterpolateVisualLightBinding, SelectedLightsBlendWhenTheSameSourceFillsTheSlot) {
    PicaNativeLightBinding previous;
    PicaNativeLightBinding current;
    const PicaNativeLightSource before{2, 0x1000, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1.0f};
    const PicaNativeLightSource after{2, 0x1000, {2, 2, 2}, {1, 1, 1}, {1, 0, 1}, 3.0f};
    // Each slot holds one case. Slot 0 agrees in the first two fields and blends. Slot 1 differs
    // in the first field. Slot 2 agrees in both, but a second field of 0 does not identify a
    // source.
    previous.slots = {before, before, PicaNativeLightSource{2, 0, {0, 0, 0}, {}, {}, 0.0f}};
    current.slots = {after, PicaNativeLightSource{1, 0x1000, {2, 2, 2}, {}, {}, 3.0f},
                     PicaNativeLightSource{2, 0, {2, 2, 2}, {}, {}, 3.0f}};
    VisualSceneLightInterpolation cache;
    PicaNativeLightBinding out;
    InterpolateVisualLightBinding(previous, current, 0.5f, out, cache, false);
    EXPECT_EQ(out.slots[0].position, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(out.slots[0].colour, (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(out.slots[0].slotColour, (std::array<float, 3>{0.5f, 0.0f, 0.5f}));
    EXPECT_EQ(out.slots[0].radius, 2.0f);
    // Whole entries are compared, so no field may be blended. A blended radius would be 2 here and
    // 1.5 in the next slot, against the current 3.
    EXPECT_TRUE(out.slots[1] == current.slots[1]);  // another kind
    EXPECT_TRUE(out.slots[2] == current.slots[2]);  // an empty entry
}

}  // namespace
