/*
 * Checks how a pixel obtains its section rotation and radial jitter, either as the fixed values in
 * the settings or from an ordered sequence over a tile of pixels and a cycle of frames. Results
 * are collected in sets, so the number of distinct values tells a constant from a sequence without
 * repeats. One test covers the choice between the modes within a single frame, the other the
 * coverage of the ordered sequence over a full cycle.
 */
#include "fast/tavro/gi/reference/pixel_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fast/tavro/gi/diffuse_gi_sequences.h"

namespace {

using namespace Fast::Renderer::DiffuseGi;

// The two fixed values differ, so mixing up rotation and jitter would show, and both are exact in
// binary, so they can be compared with ==. A tileLog2 of 2 gives a tile of 4 by 4 pixels.
GatherSettings WithSequence(std::uint8_t mode, std::uint8_t perPixelJitter) {
    GatherSettings settings;
    settings.rotation = 0.375;
    settings.radialJitter = 0.625;
    settings.rotationSequence.mode = mode;
    settings.rotationSequence.tileLog2 = 2;
    settings.rotationSequence.cycle = 7;
    settings.perPixelRadialJitter = perPixelJitter;
    return settings;
}

TEST(PixelSequence, FixedValuesUnlessTheOrderedSequenceIsOn) {
    struct Case {
        const char* name;
        std::uint8_t mode, perPixelJitter;
        bool rotationFixed, jitterFixed;
    };
    // Jitter varies when the ordered mode and the per-pixel switch are both on; the switch alone
    // has no effect.
    const Case cases[] = {
        {"fixed", 0, 0, true, true},
        {"fixed, per-pixel jitter asked", 0, 1, true, true},
        {"ordered", 1, 0, false, true},
        {"ordered with per-pixel jitter", 1, 1, false, false},
        {"blue noise is applied later", 2, 1, true, true},
    };
    for (const Case& c : cases) {
        const GatherSettings settings = WithSequence(c.mode, c.perPixelJitter);
        std::set<double> rotations, jitters;
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                rotations.insert(PixelRotation(settings, x, y));
                jitters.insert(PixelRadialJitter(settings, x, y));
                EXPECT_NEAR(PixelRotationF32(settings, x, y), PixelRotation(settings, x, y), 1e-6) << c.name;
                EXPECT_NEAR(PixelRadialJitterF32(settings, x, y), PixelRadialJitter(settings, x, y), 1e-6) << c.name;
            }
        }
        if (c.rotationFixed) {
            EXPECT_EQ(rotations, std::set<double>{0.375}) << c.name;
        } else {
            // Sixteen distinct values over the 16 pixels mean that no two pixels of the tile share
            // one.
            EXPECT_EQ(rotations.size(), 16u) << c.name;
        }
        if (c.jitterFixed) {
            EXPECT_EQ(jitters, std::set<double>{0.625}) << c.name;
        } else {
            EXPECT_EQ(jitters.size(), 16u) << c.name;
        }
    }
}

// Over a tile and a whole cycle each stratum is visited once, by the rotation and by the jitter alike,
// and the jitter differs from the rotation (it is the lattice's permutation of the strata).
TEST(PixelSequence, OrderedValuesCoverEveryStratumCentreOnce) {
    GatherSettings settings = WithSequence(1, 1);
    const std::uint32_t count = StratumCount(settings.rotationSequence);
    ASSERT_EQ(count, 16u * 7u);
    std::set<double> rotations, jitters;
    std::uint32_t differing = 0;
    for (std::uint64_t frame = 0; frame < 7; ++frame) {
        settings.rotationSequence.frameIndex = frame;
        for (std::uint32_t y = 0; y < 4; ++y) {
            for (std::uint32_t x = 0; x < 4; ++x) {
                const double rotation = PixelRotation(settings, x, y);
                const double jitter = PixelRadialJitter(settings, x, y);
                rotations.insert(rotation);
                jitters.insert(jitter);
                differing += rotation != jitter;
                for (double value : {rotation, jitter}) {
                    // Inverts value = (k + 0.5) / 112, so the result must be a whole stratum
                    // number k.
                    const double stratum = value * count - 0.5;
                    EXPECT_NEAR(stratum, std::round(stratum), 1e-9);
                }
            }
        }
    }
    EXPECT_EQ(rotations.size(), count);
    EXPECT_EQ(jitters.size(), count);
    // A permutation may leave some strata in place, so a majority of differing pairs is required,
    // not all of them.
    EXPECT_GT(differing, count / 2);
}

}  // namespace
