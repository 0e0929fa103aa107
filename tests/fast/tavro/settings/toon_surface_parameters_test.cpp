// The toon parameters passes that light surfaces themselves receive.

#include "fast/tavro/settings/toon_surface_parameters.h"

#include <gtest/gtest.h>

namespace {

using namespace Fast::Tavro;

// Pins the slot of each value in the packed vectors, which the surface passes read by position.
// Moving a value needs the same move on the reading side.
TEST(ToonSurfaceParameters, BandsAreClampedAndEveryVectorKeepsItsSlots) {
    struct Case {
        std::uint8_t bands;
        // The expected value is the band count clamped to 2 through 6, less one: 0 becomes 2 and
        // gives 1, 4 gives 3, 9 becomes 6 and gives 5.
        float controlX;
    } const cases[] = {{0, 1}, {1, 1}, {2, 1}, {4, 3}, {6, 5}, {9, 5}};
    for (const Case& c : cases) {
        ToonSettings toon;
        toon.LightBands = c.bands;
        EXPECT_EQ(BuildToonSurfaceParameters(toon).control[0], c.controlX) << int{c.bands};
    }
    ToonSettings toon;
    toon.Mode = ToonMode::PicaMaterial;
    toon.CustomLightBands = true;
    toon.BandSoftness = 0.5f;
    toon.Saturation = 1.5f;
    toon.ShadowTint = {0.1f, 0.2f, 0.3f};
    toon.ShadowStrength = 0.4f;
    toon.RimTint = {0.5f, 0.6f, 0.7f};
    toon.RimStrength = 0.8f;
    toon.RimWidth = 2.5f;
    toon.LightBandLevels = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    toon.LightBandThresholds = {0.6f, 0.7f, 0.8f, 0.9f, 0.95f};
    const ToonSurfaceParameters p = BuildToonSurfaceParameters(toon);
    // The band count was left at its default here, and the 3 shows that the default is four bands.
    EXPECT_EQ(p.control, (std::array<float, 4>{3, 0.5f, 1.5f, 1}));
    EXPECT_EQ(p.shadow, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(p.rim, (std::array<float, 4>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(p.flags, (std::array<float, 4>{1, 0, 2.5f, 0}));
    EXPECT_EQ(p.levels[0], (std::array<float, 4>{0.0f, 0.1f, 0.2f, 0.3f}));
    // Six levels and five thresholds fill two vectors of four each, and the unused slots must be
    // zero.
    EXPECT_EQ(p.levels[1], (std::array<float, 4>{0.4f, 0.5f, 0, 0}));
    EXPECT_EQ(p.thresholds[0], (std::array<float, 4>{0.6f, 0.7f, 0.8f, 0.9f}));
    EXPECT_EQ(p.thresholds[1], (std::array<float, 4>{0.95f, 0, 0, 0}));
    toon.Mode = ToonMode::Off;
    toon.CustomLightBands = false;
    const ToonSurfaceParameters off = BuildToonSurfaceParameters(toon);
    // Mode and custom bands are switched off together, and both switches must return to zero.
    EXPECT_EQ(off.flags[0], 0.0f);
    EXPECT_EQ(off.control[3], 0.0f);
}

}  // namespace
