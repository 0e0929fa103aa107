/*
 * Runs two functions over tables of cases. ResolveGlobalIlluminationSources turns the four gains
 * of a settings value into weights relative to the largest one, which it reports as the strength.
 * RestartsGlobalIlluminationHistory then compares two such weight sets, previous and current. Both
 * tables list weights in the order scene, key, dynamic, sky.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "fast/tavro/settings/global_illumination_sources.h"

namespace Fast::Tavro {
namespace {

GlobalIlluminationSettings Gains(GlobalIlluminationMode mode, float scene, float key, float dynamic,
                                 float sky) {
    GlobalIlluminationSettings settings;
    settings.Mode = mode;
    settings.SceneLight = scene;
    settings.KeyLight = key;
    settings.DynamicLights = dynamic;
    settings.SkyLight = sky;
    return settings;
}

// In the first row the gains 2, 1, 0, 0.5 are divided by the largest, 2, which gives 1, 0.5, 0,
// 0.25 and strength 2. Negative and non-finite gains drop to 0 before the largest is chosen, so
// the infinite key gain does not push the 0.5 beside it to 0. Screen space drops the sky first
// too: with only sky light set, its strength is 0.
TEST(GlobalIlluminationSources, WeightsAreGainsOverTheLargest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        GlobalIlluminationSettings settings;
        std::array<float, 4> weights;
        float strength;
    };
    const Case cases[] = {
        {"brixelizer", Gains(GlobalIlluminationMode::BrixelizerGI, 2, 1, 0, 0.5f), {1, 0.5f, 0, 0.25f}, 2},
        {"screen space takes no sky", Gains(GlobalIlluminationMode::ScreenSpaceGI, 2, 1, 0, 0.5f), {1, 0.5f, 0, 0}, 2},
        {"off mode keeps the sky", Gains(GlobalIlluminationMode::Off, 0, 0, 0, 4), {0, 0, 0, 1}, 4},
        {"all zero", Gains(GlobalIlluminationMode::BrixelizerGI, 0, 0, 0, 0), {0, 0, 0, 0}, 0},
        {"all negative", Gains(GlobalIlluminationMode::BrixelizerGI, -1, -2, -0.5f, -3), {0, 0, 0, 0}, 0},
        {"non-finite gains count as 0", Gains(GlobalIlluminationMode::BrixelizerGI, nan, inf, 0.5f, -inf), {0, 0, 1, 0}, 0.5f},
        {"only sky, screen space", Gains(GlobalIlluminationMode::ScreenSpaceGI, 0, 0, 0, 1), {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const GlobalIlluminationSourceWeights result = ResolveGlobalIlluminationSources(c.settings);
        // The comparison is exact, which holds because the quotients here are 0 or powers of two.
        // A row with a share such as 1/3 would depend on rounding.
        EXPECT_EQ(result.Weights, c.weights) << c.name;
        EXPECT_EQ(result.Strength, c.strength) << c.name;
    }
}

// A restart needs a weight that falls from positive to 0, or a previous set of zeros followed by a
// lit one. A source that appears beside others or merely changes its share keeps the history.
TEST(GlobalIlluminationSources, HistoryRestartsWhenASourceIsSwitchedOff) {
    struct Case {
        std::array<float, 4> previous;
        std::array<float, 4> current;
        bool restarts;
    };
    const Case cases[] = {
        {{1, 0.5f, 0, 0}, {1, 0.5f, 0.3f, 0}, false},  // a source switched on
        {{1, 0.5f, 0.3f, 0}, {1, 0.5f, 0, 0}, true},   // a source switched off
        {{0, 0, 0, 0}, {1, 0, 0, 0}, true},            // built without any source
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false},           // identical, all zero
        {{1, 0.5f, 0.3f, 0.2f}, {1, 0.5f, 0.3f, 0.2f}, false},
        {{1, 0.5f, 0, 0}, {1, 0.25f, 0, 0}, false},    // a share changes
        {{1, 0, 0, 0.25f}, {1, 0, 0, 0}, true},        // the sky switched off
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RestartsGlobalIlluminationHistory(c.previous, c.current), c.restarts)
            << c.previous[0] << " " << c.previous[1] << " " << c.previous[2] << " "
            << c.previous[3] << " -> " << c.current[0] << " " << c.current[1] << " "
            << c.current[2] << " " << c.current[3];
    }
}

}  // namespace
}  // namespace Fast::Tavro
