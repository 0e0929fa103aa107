/*
 * Tests when a temporal sample reports itself as available. Sample builds one that passes, and
 * each table row changes a few of its fields and states whether the result should still pass. A
 * refused row therefore points at the fields it changed.
 */
#include "fast/records/pica_frame_temporal_sample.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

namespace {

using Fast::Renderer3ds::PicaFrameTemporalSample;

// An interpolated sample at 60 Hz presentation of a 30 Hz guest: two subframes.
PicaFrameTemporalSample Sample() {
    PicaFrameTemporalSample sample;
    sample.compositionMode = 1;
    sample.kind = Fast::Renderer3ds::PicaFrameTemporalSampleKind::Interpolated;
    sample.previousSequence = 41;
    sample.currentSequence = 42;
    sample.historyEpoch = 3;
    sample.simulationRateHz = 30;
    sample.presentationRateHz = 60;
    sample.subframes = 2;
    sample.subframeIndex = 1;
    // Matches the ordinal: subframe 1 of 2 lies halfway between the two guest frames.
    sample.alpha = 0.5f;
    sample.frameSeconds = 1.0f / 60.0f;
    sample.interpolated = true;
    return sample;
}

TEST(PicaFrameTemporalSample, AvailableOnlyForATrustworthySample) {
    EXPECT_TRUE(Sample().Available());
    // Alpha may be exactly 0 or 1, while the interval must be finite and above 0, down to the
    // smallest denormal, whose bit pattern is 1. NaN needs rows of its own because it fails every
    // ordered comparison, so a test for "below 0 or above 1" alone would let it through.
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(PicaFrameTemporalSample&);
        bool available;
    } cases[] = {
        {"version 2", [](auto& s) { s.version = 2; }, false},
        {"no simulation rate", [](auto& s) { s.simulationRateHz = 0; }, false},
        {"uncapped presentation rate", [](auto& s) { s.presentationRateHz = 0; }, true},
        {"no history epoch", [](auto& s) { s.historyEpoch = 0; }, false},
        {"no current frame", [](auto& s) { s.currentSequence = 0; }, false},
        {"no previous frame", [](auto& s) { s.previousSequence = 0; }, true},
        {"alpha NaN", [](auto& s) { s.alpha = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"alpha below 0", [](auto& s) { s.alpha = -0.001f; }, false},
        {"alpha above 1", [](auto& s) { s.alpha = 1.001f; }, false},
        {"alpha 0", [](auto& s) { s.alpha = 0.0f; }, true},
        {"alpha 1", [](auto& s) { s.alpha = 1.0f; }, true},
        {"interval 0", [](auto& s) { s.frameSeconds = 0.0f; }, false},
        {"interval negative", [](auto& s) { s.frameSeconds = -0.016f; }, false},
        {"interval infinite", [](auto& s) { s.frameSeconds = std::numeric_limits<float>::infinity(); }, false},
        {"interval NaN", [](auto& s) { s.frameSeconds = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"interval smallest denormal", [](auto& s) { s.frameSeconds = std::bit_cast<float>(1u); }, true},
        {"interval largest float", [](auto& s) { s.frameSeconds = std::numeric_limits<float>::max(); }, true},
        {"mode 1 ordinal 2", [](auto& s) { s.subframeIndex = 2; }, false},
        {"mode 1 with 3 subframes", [](auto& s) { s.subframes = 3; }, false},
        {"mode 0 with 1 subframe",
         [](auto& s) {
             // Mode 0 goes with a single subframe, so count and ordinal change along with it;
             // switching the mode alone leaves two subframes and is refused in the next row.
             s.compositionMode = 0;
             s.subframes = 1;
             s.subframeIndex = 0;
         },
         true},
        {"mode 0 with 2 subframes", [](auto& s) { s.compositionMode = 0; }, false},
        {"mode 2 with 3 subframes ordinal 2",
         [](auto& s) {
             s.compositionMode = 2;
             s.subframes = 3;
             // Ordinals start at 0, so 2 is the last of three.
             s.subframeIndex = 2;
         },
         true},
        {"uncapped without subframes",
         [](auto& s) {
             s.compositionMode = 3;
             // A count of 0 lifts the bound on the ordinal, which is why 5 passes.
             s.subframes = 0;
             s.subframeIndex = 5;
         },
         true},
        {"unknown mode without subframes",
         [](auto& s) {
             // An unknown mode is not refused for its number; the ordinal is still 1 from Sample.
             s.compositionMode = 200;
             s.subframes = 0;
         },
         true},
        {"unknown mode ordinal below its subframes", [](auto& s) { s.compositionMode = 7; }, true},
        {"unknown mode ordinal at its subframes",
         [](auto& s) {
             s.compositionMode = 7;
             // With a count above 0 the ordinal must stay below it, whatever the mode: of two
             // subframes, 1 passes and 2 does not.
             s.subframeIndex = 2;
         },
         false},
    };
    for (const auto& c : cases) {
        // Starts each row from an unchanged sample, so changes do not add up.
        auto sample = Sample();
        c.change(sample);
        EXPECT_EQ(sample.Available(), c.available) << c.name;
    }
}

}  // namespace
