/*
 * Checks the JSON that the trace builds from a light binding and from a set of fragment features.
 * The binding has three fixed slots plus two optional shared snapshots of scene lights, and each
 * snapshot's count, not its array size, decides how many lights are listed. The feature part is
 * checked first without and then with a lighting layout, where schema_version 0 means there is
 * none.
 */
#include <memory>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/trace/tavro_pica_trace_lighting_json.h"

namespace {

using namespace TavroNativeGame;

TEST(TavroPicaTraceLighting, SnapshotsListTheirCountedLightsAndOnlyTheCasterCarriesStrength) {
    Fast::Renderer3ds::PicaNativeLightBinding binding;
    binding.slots[1].kind = 2;
    binding.slots[1].address = 0x1234;
    binding.slots[1].radius = 5.0f;
    // The snapshot pointers are still null here, which must give an empty array and not null. The
    // slots, by contrast, are listed in full, unused ones included.
    EXPECT_EQ(TavroPicaTraceScenePointLightsJson(binding), nlohmann::json::array());
    EXPECT_EQ(TavroPicaTraceSceneDirectionalLightsJson(binding), nlohmann::json::array());
    const auto slots = TavroPicaTraceSelectedNativeLightsJson(binding);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0].at("kind"), 0);
    EXPECT_EQ(slots[1].at("source_identity"), 0x1234);
    EXPECT_EQ(slots[1].at("radius"), 5.0);

    auto points = std::make_shared<Fast::Renderer3ds::PicaScenePointLights>();
    points->count = 2;
    points->lights[0].id = 7;
    points->lights[1].group = 3;
    // The count is 2, so only indexes 0 and 1 may appear; this entry would make the array three
    // long.
    points->lights[2].id = 99;  // beyond the count
    binding.pointLights = points;
    auto directional = std::make_shared<Fast::Renderer3ds::PicaSceneDirectionalLights>();
    directional->count = 2;
    directional->lights[0].source = 11;
    directional->lights[1].source = 12;
    // The caster is named by source, not by index: 12 matches lights[1], so that light reports
    // strength 0.5 and lights[0], with source 11, reports 0.
    directional->caster = 12;
    directional->strength = 0.5f;
    directional->epoch = 4;
    binding.directionalLights = directional;
    const auto pointJson = TavroPicaTraceScenePointLightsJson(binding);
    ASSERT_EQ(pointJson.size(), 2u);
    EXPECT_EQ(pointJson[0].at("source_identity"), 7);
    EXPECT_EQ(pointJson[1].at("group"), 3);
    const auto lights = TavroPicaTraceSceneDirectionalLightsJson(binding);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_EQ(lights[0].at("shadow_caster"), false);
    // Looks at the text because a JSON comparison treats 0 and 0.0 as equal; this pins the value
    // as a floating-point number.
    EXPECT_NE(lights[0].dump().find("\"shadow_strength\":0.0"), std::string::npos);
    EXPECT_EQ(lights[1].at("shadow_caster"), true);
    EXPECT_EQ(lights[1].at("shadow_strength"), 0.5);
    // The epoch is stored once for the snapshot and repeated on each light.
    EXPECT_EQ(lights[0].at("continuity_epoch"), 4);
}

TEST(TavroPicaTraceLighting, FragmentFeaturesWithAndWithoutALayout) {
    TavroPicaFragmentFeatureSet features;
    // Mode 7 is reported as gas and not as fog, so the two flags do not both follow from a
    // non-zero mode.
    features.fog_mode = 7;
    features.referenced_texture_mask = 0x9;
    features.fragment_lighting_layout.schema_version = 0;
    auto json = FragmentFeaturesJson(features);
    EXPECT_EQ(json.size(), 12u);
    EXPECT_EQ(json.at("gas"), true);
    EXPECT_EQ(json.at("fog"), false);
    EXPECT_EQ(json.at("procedural_texture_referenced"), true);
    EXPECT_EQ(json.at("fully_supported"), true);
    EXPECT_TRUE(json.at("fragment_lighting_layout").is_null());

    // One bit in the unsupported mask is enough to turn fully_supported off, and the top bit
    // checks that the mask is tested over its full 32 bits.
    features.unsupported_feature_mask = 0x80000000u;
    features.fragment_lighting_layout.schema_version = 1;
    json = FragmentFeaturesJson(features);
    EXPECT_EQ(json.at("fully_supported"), false);
    const auto& layout = json.at("fragment_lighting_layout");
    EXPECT_EQ(layout.size(), 18u);
    EXPECT_EQ(layout.at("active_light_count"), 0);
    // The permutation is cut to active_light_count, here 0, while the lights and LUT samplers
    // below are listed at their full 8 and 7 entries.
    EXPECT_EQ(layout.at("light_permutation"), nlohmann::json::array());
    ASSERT_EQ(layout.at("lights").size(), 8u);
    EXPECT_EQ(layout.at("lights")[7].at("native_index"), 7);
    ASSERT_EQ(layout.at("lut_samplers").size(), 7u);
    EXPECT_EQ(layout.at("lut_samplers")[0],
              (nlohmann::json{{"input", 0}, {"scale", 1.0}, {"absolute_input", true}}));

    features.fragment_lighting_layout.active_light_count = 2;
    // Two active lights keep the first two entries, 5 and 3; the 1 after them is left out although
    // it is not zero.
    features.fragment_lighting_layout.light_permutation = {5, 3, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(FragmentFeaturesJson(features).at("fragment_lighting_layout").at("light_permutation"),
              nlohmann::json::parse("[5,3]"));
}

}  // namespace
