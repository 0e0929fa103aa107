#include "fast/tavro/shadows/pica_directional_shadow_light_selection.h"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "fast/backends/vulkan_pica/pica_resolved_draw_record.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaResolvedDrawRecord;
using Renderer3ds::PicaSceneDirectionalLights;
using Vec = std::array<float, 3>;

std::shared_ptr<PicaSceneDirectionalLights> Snapshot(std::uint32_t count, Vec colour0, Vec colour1 = {0, 0, 0}) {
    auto lights = std::make_shared<PicaSceneDirectionalLights>();
    lights->count = count;
    lights->lights[0] = {11, {0.0f, 3.0f, 4.0f}, colour0, false};
    lights->lights[1] = {12, {1.0f, 1.0f, 0.0f}, colour1, false};
    return lights;
}

// A shadow-casting draw whose view space is world space, with its guest lights.
PicaResolvedDrawRecord GuestDraw(std::vector<std::pair<Vec, Vec>> lights, std::uint32_t weight = 1) {
    PicaResolvedDrawRecord draw;
    draw.shadowEligible = 1;
    draw.geometryWeight = weight;
    draw.world_to_view_present = 1;
    draw.world_to_view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto& lighting = draw.environment.lighting;
    lighting.known = 1;
    lighting.enabled = 1;
    lighting.count = static_cast<std::uint8_t>(lights.size());
    for (std::size_t i = 0; i < lights.size(); ++i) {
        lighting.lights[i].direction = lights[i].first;
        lighting.lights[i].diffuse = lights[i].second;
        lighting.lights[i].present = 1;
    }
    return draw;
}

TEST(PicaDirectionalShadowLightSelection, TheFirstSceneSnapshotDecidesEvenWhenDark) {
    PicaResolvedDrawRecord first;
    PicaResolvedDrawRecord second;
    auto dim = Snapshot(1, {1e-7f, 0, 0});
    dim->caster = 11;  // even a tracked caster must be usable to be the main light
    first.directional_lights = dim;
    second.directional_lights = Snapshot(2, {1, 1, 1}, {1, 1, 1});
    const PicaResolvedDrawRecord* draws[] = {nullptr, &first, &second};
    const DirectionalShadowLightSelection dark = ResolvePicaDirectionalShadowLightSelection(draws);
    // Only the first snapshot counts: its dark light is no main light, so there is no source although
    // the second draw's lights are bright.
    EXPECT_EQ(dark.source, nullptr);
    EXPECT_EQ(dark.candidateCount, 0u);
    EXPECT_EQ(dark.strength, 1.0f);

    // A bright main light: its unit direction, index, luminance and elevation strength.
    first.directional_lights = Snapshot(2, {0, 0, 0}, {1, 1, 1});
    const DirectionalShadowLightSelection bright = ResolvePicaDirectionalShadowLightSelection(draws);
    EXPECT_EQ(bright.source, &first);
    EXPECT_EQ(bright.lightIndex, 1u);
    EXPECT_EQ(bright.candidateCount, 1u);
    EXPECT_EQ(bright.clusterCount, 1u);
    EXPECT_NEAR(bright.direction[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(bright.direction[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(bright.geometryWeight, 1.0f);
    EXPECT_EQ(bright.strength, 1.0f);

    // More than two lights: the default result, whatever the second draw holds.
    first.directional_lights = Snapshot(3, {1, 1, 1}, {1, 1, 1});
    const DirectionalShadowLightSelection three = ResolvePicaDirectionalShadowLightSelection(draws);
    EXPECT_EQ(three.source, nullptr);
    EXPECT_EQ(three.strength, 1.0f);
    EXPECT_EQ(three.candidateCount, 0u);
}

TEST(PicaDirectionalShadowLightSelection, GuestLightsClusterByDirectionAndWeight) {
    // 0, 1.5 and 2.3 degrees apart: one running cluster; a light 40 degrees away stands alone.
    const auto at = [](double degrees) {
        const double r = degrees * M_PI / 180.0;
        return Vec{static_cast<float>(std::sin(r)), static_cast<float>(std::cos(r)), 0.0f};
    };
    const Vec white{1, 1, 1};
    PicaResolvedDrawRecord a = GuestDraw({{at(0.0), white}, {at(40.0), {3, 3, 3}}});
    PicaResolvedDrawRecord b = GuestDraw({{at(1.5), white}}, 0);  // weight 0 acts as 1
    PicaResolvedDrawRecord c = GuestDraw({{at(2.3), {2, 2, 2}}});
    const PicaResolvedDrawRecord* draws[] = {&a, &b, &c};
    const DirectionalShadowLightSelection result = ResolvePicaDirectionalShadowLightSelection(draws);
    EXPECT_EQ(result.clusterCount, 2u);
    EXPECT_EQ(result.candidateCount, 4u);
    // Weights 1 + 1 + 2 = 4 beat 3; the strongest single contribution names the source.
    EXPECT_EQ(result.source, &c);
    EXPECT_EQ(result.lightIndex, 0u);
    EXPECT_NEAR(result.geometryWeight, 4.0f, 1e-5f);
    EXPECT_EQ(result.strength, 1.0f);
    EXPECT_GT(result.direction[0], std::sin(1.0f * M_PI / 180.0));

    // A tie in total weight keeps the cluster formed first.
    PicaResolvedDrawRecord d = GuestDraw({{at(90.0), {2, 2, 2}}}, 2);  // 2 x 2 = 4
    PicaResolvedDrawRecord e = GuestDraw({{at(0.0), {1, 1, 1}}}, 4);   // 1 x 4 = 4
    const PicaResolvedDrawRecord* tie[] = {&d, &e};
    EXPECT_EQ(ResolvePicaDirectionalShadowLightSelection(tie).source, &d);

    // Draws that do not cast, have lighting off or an uninvertible view, and dark lights count nothing.
    PicaResolvedDrawRecord off = GuestDraw({{at(0.0), white}});
    off.environment.lighting.enabled = 0;
    PicaResolvedDrawRecord notCaster = GuestDraw({{at(0.0), white}});
    notCaster.shadowEligible = 0;
    PicaResolvedDrawRecord singular = GuestDraw({{at(0.0), white}});
    singular.world_to_view = {};
    PicaResolvedDrawRecord dark = GuestDraw({{at(0.0), {0, 0, 0}}});
    const PicaResolvedDrawRecord* none[] = {&off, &notCaster, &singular, &dark, nullptr};
    const DirectionalShadowLightSelection empty = ResolvePicaDirectionalShadowLightSelection(none);
    EXPECT_EQ(empty.source, nullptr);
    EXPECT_EQ(empty.candidateCount, 0u);
    EXPECT_EQ(empty.direction, (Vec{0, 0, 0}));
}

TEST(PicaDirectionalShadowLightSelection, GuestLightsTurnThroughTheDrawsView) {
    // A view turned 90 degrees about Y: view +X is world -Z.
    PicaResolvedDrawRecord draw = GuestDraw({{{1, 0, 0}, {1, 1, 1}}});
    draw.world_to_view = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 5, 6, 7, 1};
    const PicaResolvedDrawRecord* draws[] = {&draw};
    const DirectionalShadowLightSelection viaInverse = ResolvePicaDirectionalShadowLightSelection(draws);
    EXPECT_NEAR(viaInverse.direction[2], -1.0f, 1e-6f);
    // Without a world-to-view matrix the stored view-to-world one is used as it is.
    draw.world_to_view_present = 0;
    draw.vertex_state.view_to_world[0] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_NEAR(ResolvePicaDirectionalShadowLightSelection(draws).direction[1], 1.0f, 1e-6f);
}

}  // namespace
}  // namespace Fast::Tavro
