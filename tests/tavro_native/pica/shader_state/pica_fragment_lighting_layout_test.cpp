/*
 * Fixes the defaults of the lighting layout and the limits that Valid() enforces. A default layout
 * is invalid because its schema version is 0, so the rule tests start from Built() and change one
 * aspect at a time, mostly on both sides of a limit.
 */
#include "tavro_native/pica/shader_state/pica_fragment_lighting_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using Fast::Renderer3ds::PicaFragmentLightingLayout;

// Setting the version is enough to make a default layout valid, so a failing case can be blamed on
// its own change.
PicaFragmentLightingLayout Built() {
    PicaFragmentLightingLayout layout;
    layout.schema_version = 1;
    return layout;
}

TEST(PicaFragmentLightingLayoutTest, Defaults) {
    const PicaFragmentLightingLayout layout;
    EXPECT_EQ(layout.schema_version, 0u);
    EXPECT_TRUE(layout.recalculate_bump_vectors);
    for (const auto& sampler : layout.lut_samplers) {
        EXPECT_EQ(sampler.scale, 1.0f);
        EXPECT_TRUE(sampler.absolute_input);
    }
    EXPECT_FALSE(layout.Valid());
    EXPECT_TRUE(Built().Valid());
}

// Table of single edits with the expected verdict. Environment values are not a plain range: 6 and
// 8 pass while 7 and 9 fail, so a simple upper bound would not do.
TEST(PicaFragmentLightingLayoutTest, ValidityRule) {
    struct Case {
        const char* name;
        std::function<void(PicaFragmentLightingLayout&)> change;
        bool valid;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The lambdas take auto& but are stored as std::function on the layout type, which also lets
    // the infinity case capture inf by value.
    const Case cases[] = {
        {"schema version 2", [](auto& l) { l.schema_version = 2; }, false},
        {"eight lights", [](auto& l) { l.active_light_count = 8; }, true},
        {"nine lights", [](auto& l) { l.active_light_count = 9; }, false},
        {"environment 6", [](auto& l) { l.environment_configuration = 6; }, true},
        {"environment 7", [](auto& l) { l.environment_configuration = 7; }, false},
        {"environment 8", [](auto& l) { l.environment_configuration = 8; }, true},
        {"environment 9", [](auto& l) { l.environment_configuration = 9; }, false},
        {"Fresnel selector 3", [](auto& l) { l.fresnel_selector = 3; }, true},
        {"Fresnel selector 4", [](auto& l) { l.fresnel_selector = 4; }, false},
        {"bump unit 3", [](auto& l) { l.bump_texture_unit = 3; }, true},
        {"bump unit 4", [](auto& l) { l.bump_texture_unit = 4; }, false},
        {"shadow unit 4", [](auto& l) { l.shadow_texture_unit = 4; }, false},
        {"bump mode 2", [](auto& l) { l.bump_mode = 2; }, true},
        {"bump mode 3", [](auto& l) { l.bump_mode = 3; }, false},
        {"unused permutation entries are free",
         [](auto& l) {
             // With two active lights only entries 3 and 7 are checked; 9 and 200 lie past the
             // count and may hold anything.
             l.active_light_count = 2;
             l.light_permutation = {3, 7, 9, 200, 0, 0, 0, 0};
         },
         true},
        {"used permutation entry 8",
         [](auto& l) {
             // Raising the count to 3 brings the third entry into the check, and 8 is one above
             // the highest light index, 7.
             l.active_light_count = 3;
             l.light_permutation = {3, 7, 8, 0, 0, 0, 0, 0};
         },
         false},
        {"sampler input 5", [](auto& l) { l.lut_samplers[6].input = 5; }, true},
        {"sampler input 6", [](auto& l) { l.lut_samplers[6].input = 6; }, false},
        {"infinite scale", [=](auto& l) { l.lut_samplers[0].scale = inf; }, false},
        {"NaN scale", [](auto& l) { l.lut_samplers[3].scale = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"zero and negative scales", [](auto& l) { l.lut_samplers[1].scale = 0.0f; l.lut_samplers[2].scale = -4.0f; }, true},
        {"flags take no part",
         [](auto& l) {
             // Flips flags on a light, a sampler and the layout itself to show that none of them
             // affects validity.
             l.lights[7].distance_attenuation = true;
             l.lut_samplers[0].absolute_input = false;
             l.invert_shadow = true;
         },
         true},
    };
    for (const Case& c : cases) {
        // Starts over for every case so that edits cannot add up; the name in the message tells
        // which row failed.
        PicaFragmentLightingLayout layout = Built();
        c.change(layout);
        EXPECT_EQ(layout.Valid(), c.valid) << c.name;
    }
}

}  // namespace
