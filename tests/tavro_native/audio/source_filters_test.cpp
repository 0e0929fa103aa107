/*
 * Drives the one-pole and biquad source filters with constants, noise and extreme values and
 * compares the integer results. SourceFilters runs the one-pole first and the biquad on its
 * output, and both keep history between samples, so tests that feed several frames in a row
 * compare the captured state as well. The single-sample step is the reference for the frame pass,
 * and the frame pass in turn for several voices run together. Scipy's lfilter checks the
 * arithmetic from outside, and the last test saves and restores the state as JSON.
 */
#include "tavro_native/audio/source_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "audio_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using AudioCore::StereoFrame16;
using AudioCore::StereoSample16;
using AudioCore::HLE::SourceFilters;

StereoFrame16 Constant(std::int16_t left, std::int16_t right) {
    StereoFrame16 frame;
    frame.fill({left, right});
    return frame;
}

// Both ends of the range are inclusive, so an amplitude of 32768 can draw +32768, which the cast
// turns into -32768. The braces fix the order of the draws, left before right, which keeps the
// noise repeatable.
StereoFrame16 Noise(std::mt19937& random, int amplitude) {
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    StereoFrame16 frame;
    for (StereoSample16& s : frame) {
        s = {static_cast<std::int16_t>(value(random)), static_cast<std::int16_t>(value(random))};
    }
    return frame;
}

TEST(SourceFilters, NeutralFiltersLeaveSamplesUnchanged) {
    std::mt19937 random(1);
    SourceFilters filters;
    filters.Reset();
    filters.Enable(true, true);
    StereoFrame16 frame = Noise(random, 32768);
    // Plants both extremes, where a gain slightly off 1.0 or a wrong clamp would show.
    frame[0] = {-32768, 32767};
    const StereoFrame16 before = frame;
    filters.ProcessFrame(frame);
    EXPECT_EQ(frame, before);
}

TEST(SourceFilters, OnePoleCases) {
    struct Case {
        const char* name;
        std::int16_t b0, a1;
        std::int16_t input;
        std::int16_t first, last;  // first and 160th output
    };
    // The output is (b0 * x + a1 * y1) >> 15, clamped to 16 bits. 16384 * -3 is -49152, and the
    // shift gives -2 where truncation would give -1. 32767 * 20000 comes out as 19999; with that
    // fed back the second output would be 39997 and is held at 32767. The mirrored input floors to
    // -20000.
    const Case cases[] = {
        {"b0 one half halves, rounding toward minus infinity", 16384, 0, -3, -2, -2},
        {"saturation settles at the clamp, not a wrapped value", 32767, 32767, 20000, 19999, 32767},
        {"negative saturation", 32767, 32767, -20000, -20000, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceFilters filters;
        filters.Enable(true, false);
        filters.Configure(SourceFilters::SimpleFilterRecord{c.b0, c.a1});
        StereoFrame16 frame = Constant(c.input, c.input);
        filters.ProcessFrame(frame);
        EXPECT_EQ(frame[0][0], c.first);
        EXPECT_EQ(frame[159][0], c.last);
        EXPECT_EQ(frame[159][1], c.last);
    }
}

TEST(SourceFilters, DisablingReturnsAFilterToNeutralAndConfiguringKeepsHistory) {
    SourceFilters filters;
    filters.Enable(true, true);
    filters.Configure(SourceFilters::SimpleFilterRecord{1000, 2000});
    filters.Configure(SourceFilters::BiquadFilterRecord{1, 2, 3, 4, 5});
    StereoFrame16 frame = Constant(1000, -1000);
    filters.ProcessFrame(frame);
    filters.Enable(true, false);
    // Off means neutral, not paused: b0 returns to 16384, which is 1.0 with 14 fraction bits, and
    // feedback and history go to zero, so nothing of the old signal is left when the filter is
    // switched on again.
    EXPECT_EQ(filters.biquad_filter.b0, 16384);
    EXPECT_EQ(filters.biquad_filter.a1, 0);
    EXPECT_EQ(filters.biquad_filter.y1, (StereoSample16{0, 0}));
    EXPECT_EQ(filters.simple_filter.b0, 1000);  // staying enabled keeps coefficients
    EXPECT_NE(filters.simple_filter.y1, (StereoSample16{0, 0}));
    filters.Enable(true, true);
    EXPECT_EQ(filters.biquad_filter.b0, 16384);  // re-enabling does not bring the old ones back

    // A new configuration uses the history the filter has.
    const StereoSample16 y1 = filters.simple_filter.y1;
    // With b0 at 0 and a zero input, the output can come only from history. The left y1 has
    // settled at 32, since (1000 * 1000 + 2000 * 32) >> 15 is 32 again, so the next output is 31.
    filters.Configure(SourceFilters::SimpleFilterRecord{0, 32767});
    EXPECT_EQ(filters.simple_filter.y1, y1);
    const StereoSample16 out = filters.simple_filter.ProcessSample({0, 0});
    EXPECT_EQ(out[0], static_cast<std::int16_t>((32767 * y1[0]) >> 15));
}

TEST(SourceFilters, TheBiquadSeesTheOnePolesOutput) {
    std::mt19937 random(2);
    const StereoFrame16 input = Noise(random, 12000);
    SourceFilters both;
    both.Enable(true, true);
    both.Configure(SourceFilters::SimpleFilterRecord{20000, 10000});
    both.Configure(SourceFilters::BiquadFilterRecord{-3000, 9000, 4000, 6000, 5000});
    StereoFrame16 chained = input;
    both.ProcessFrame(chained);

    // Builds the expected frame from two bare filters, one whole pass after the other. Both passes
    // floor and clamp, so swapping them can give other samples.
    SourceFilters::SimpleFilter simple;
    simple.Configure({20000, 10000});
    SourceFilters::BiquadFilter biquad;
    biquad.Configure({-3000, 9000, 4000, 6000, 5000});
    StereoFrame16 expected = input;
    SourceFilters::FilterFrame(expected, simple);
    SourceFilters::FilterFrame(expected, biquad);
    EXPECT_EQ(chained, expected);
}

TEST(SourceFilters, ExtremeCoefficientsWrapInThirtyTwoBits) {
    SourceFilters::BiquadFilter biquad;
    // Set directly because the 16-bit coefficients of a record cannot hold these values.
    biquad.b0 = INT32_MIN;
    biquad.b1 = INT32_MAX;
    biquad.x1 = {-32768, 1};
    // Left: INT32_MIN * 2 wraps to 0 and INT32_MAX * -32768 to 32768, so 32768 >> 14 = 2 (wider
    // arithmetic would clamp at -32768). Right: INT32_MAX >> 14 clamps to 32767.
    EXPECT_EQ(biquad.ProcessSample({2, 0}), (StereoSample16{2, 32767}));
}

// One second of noise against scipy's lfilter with the coefficients as floats; the fixed-point
// filters floor once per sample, which stays within 2 for these well-damped poles. A subtracted
// feedback term would be off by thousands.
// The frame pass is the per-sample steps in order, one-pole first, history carried from frame to
// frame, for any coefficients and independent channels.
TEST(SourceFilters, AFrameIsTheSampleStepsInOrder) {
    std::mt19937 random(137);
    // Keeps the low 16 bits of each draw, so the values span the full range, -32768 included.
    auto s16 = [&random] { return static_cast<std::int16_t>(random()); };
    for (int round = 0; round < 20; ++round) {
        SourceFilters frames;
        // Round 1 runs the biquad alone, round 2 the one-pole alone, rounds 0 and 3 both, and the
        // pattern then repeats.
        frames.Enable(round % 4 != 1, round % 4 != 2);
        frames.Configure(SourceFilters::SimpleFilterRecord{s16(), s16()});
        frames.Configure(SourceFilters::BiquadFilterRecord{s16(), s16(), s16(), s16(), s16()});
        if (round % 3 == 0) {
            frames.simple_filter.b0 = static_cast<std::int32_t>(random());  // beyond what a record holds
            frames.biquad_filter.a1 = static_cast<std::int32_t>(random());
        }
        // Copied after the last coefficient is set, so both objects start from the same state.
        SourceFilters samples = frames;
        for (int f = 0; f < 3; ++f) {
            StereoFrame16 frame;
            for (StereoSample16& pair : frame) pair = {s16(), s16()};
            StereoFrame16 expected = frame;
            // One whole pass per filter equals alternating them sample by sample, because the
            // one-pole takes nothing back from the biquad.
            for (StereoSample16& pair : expected) {
                if (samples.simple_enabled) pair = samples.simple_filter.ProcessSample(pair);
            }
            for (StereoSample16& pair : expected) {
                if (samples.biquad_enabled) pair = samples.biquad_filter.ProcessSample(pair);
            }
            frames.ProcessFrame(frame);
            ASSERT_EQ(frame, expected) << round << " " << f;
            // A wrong history might not show before the next frame's first samples, so the state
            // is compared after each frame.
            ASSERT_EQ(frames.CaptureState(), samples.CaptureState());
        }
    }
}

// Several voices' filters run together give each voice what its own frame pass gives, samples and
// history, whatever the mix of filters on and off, the number of voices (whole groups, a short last
// group, a single voice) and the coefficients: extreme ones that wrap, full-scale input that
// saturates, and values beyond what a record holds (the never-configured one-pole's 1.0 among them).
TEST(SourceFilters, VoicesFilteredTogetherMatchTheirOwnFramePasses) {
    audio_test::ForEachVectorWidth([] {
        std::mt19937 random(138);
        auto s16 = [&random] { return static_cast<std::int16_t>(random()); };
        for (std::size_t voices : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 24u}) {
            for (int round = 0; round < 6; ++round) {
                std::vector<SourceFilters> together(voices);
                for (std::size_t v = 0; v < voices; ++v) {
                    SourceFilters& f = together[v];
                    // Adding the round shifts the pattern along the voices, so the mix changes
                    // place within a group. Remainder 1 turns the one-pole off, remainder 2 the
                    // biquad, and 0 and 3 leave both on.
                    f.Enable((v + round) % 4 != 1, (v + round) % 4 != 2);
                    // A skipped voice keeps the one-pole's neutral b0 of 32768, which is 1.0 with
                    // 15 fraction bits and one more than a 16-bit record can hold.
                    if ((v + round) % 5 != 0) {
                        f.Configure(SourceFilters::SimpleFilterRecord{s16(), s16()});
                    }
                    // Five products of -32768 * -32768 come to 5 * 2^30, beyond a signed 32-bit
                    // value, so the sum wraps.
                    const bool extreme = (v + round) % 3 == 0;
                    f.Configure(extreme ? SourceFilters::BiquadFilterRecord{-32768, -32768, -32768, -32768, -32768}
                                        : SourceFilters::BiquadFilterRecord{s16(), s16(), s16(), s16(), s16()});
                    if ((v + round) % 7 == 3) {
                        f.biquad_filter.b1 = static_cast<std::int32_t>(random());
                    }
                }
                // Copied before the first frame, so both sets start with equal coefficients and
                // history and then advance separately.
                std::vector<SourceFilters> alone = together;
                for (int frame = 0; frame < 3; ++frame) {
                    std::vector<StereoFrame16> frames(voices);
                    for (StereoFrame16& f : frames) {
                        for (StereoSample16& pair : f) pair = {s16(), s16()};
                    }
                    // Voice 0 has the extreme biquad in rounds 0 and 3, and this pair drives it at
                    // full scale from the first sample.
                    frames[0][0] = {-32768, -32768};
                    std::vector<StereoFrame16> expected = frames;
                    // The two lists run in parallel: entry v filters target v in place. They hold
                    // pointers into `together` and `frames`, so neither vector may be resized
                    // before the call is done.
                    std::vector<SourceFilters*> filters;
                    std::vector<StereoFrame16*> targets;
                    for (std::size_t v = 0; v < voices; ++v) {
                        alone[v].ProcessFrame(expected[v]);
                        filters.push_back(&together[v]);
                        targets.push_back(&frames[v]);
                    }
                    SourceFilters::ProcessFrames(filters, targets);
                    for (std::size_t v = 0; v < voices; ++v) {
                        ASSERT_EQ(frames[v], expected[v]) << voices << " voices, round " << round << ", voice " << v;
                        ASSERT_EQ(together[v].CaptureState(), alone[v].CaptureState()) << voices << " voices, voice " << v;
                    }
                }
            }
        }
    });
}

TEST(SourceFilters, OneSecondOfNoiseAgreesWithLfilter) {
    struct Case {
        const char* name;
        std::vector<int> coefficients;  // as the reference script takes them
    };
    // 16384 is 0.5 in the one-pole's 15 fraction bits, while 4096 is 0.25 in the biquad's 14.
    const Case cases[] = {
        {"simple", {16384, 16384}},
        {"biquad", {4096, 8192, 4096, 9830, -3277}},
    };
    constexpr int kFrames = 205;  // 32,800 samples
    std::mt19937 random(3);
    std::vector<StereoFrame16> input;
    for (int f = 0; f < kFrames; ++f) {
        // An amplitude of 6000 keeps the outputs away from the clamp, which lfilter does not have.
        input.push_back(Noise(random, 6000));
    }
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "noise.s16";
    // The file holds the frames as they lie in memory: interleaved 16-bit pairs in the host's byte
    // order.
    audio_test::WriteBytes(path, input.data(), input.size() * sizeof(StereoFrame16));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = std::string(TAVRO_PYTHON3) + " '" + std::string(TAVRO_AUDIO_FIXTURES) + "/lfilter_reference.py' '" +
                              path.string() + "' " + c.name;
        for (const int v : c.coefficients) {
            command += " " + std::to_string(v);
        }
        std::istringstream reference(audio_test::Run(command));

        SourceFilters filters;
        // Two coefficients mean the one-pole and five the biquad; only the filter under test is
        // enabled.
        const bool simple = c.coefficients.size() == 2;
        filters.Enable(simple, !simple);
        const auto q = [&](std::size_t i) { return static_cast<std::int16_t>(c.coefficients[i]); };
        if (simple) {
            filters.Configure(SourceFilters::SimpleFilterRecord{q(0), q(1)});
        } else {
            // The biquad record takes its coefficients in the reverse of the script's order.
            filters.Configure(SourceFilters::BiquadFilterRecord{q(4), q(3), q(2), q(1), q(0)});
        }
        double worst = 0;
        std::size_t compared = 0;
        // Taken by value because ProcessFrame overwrites its argument and the second case needs
        // the same input again.
        for (StereoFrame16 frame : input) {
            filters.ProcessFrame(frame);
            for (const StereoSample16& s : frame) {
                for (const std::int16_t v : s) {
                    double expected = 0;
                    // Stops at the first missing number, so a script that fails or ends early is
                    // reported with the position reached.
                    ASSERT_TRUE(reference >> expected) << "reference ended after " << compared;
                    worst = std::max(worst, std::abs(v - expected));
                    ++compared;
                }
            }
        }
        EXPECT_EQ(compared, 2u * 160u * kFrames);
        // For the one-pole, each floor loses less than 1 and the feedback of 0.5 halves what was
        // lost before, so the error stays under 1 + 0.5 + 0.25 and so on, which is 2.
        EXPECT_LE(worst, 2.0);
    }
}

TEST(SourceFilters, StateDocumentRoundTripsAndRestoresAllOrNothing) {
    SourceFilters filters;
    filters.Enable(true, true);
    filters.Configure(SourceFilters::SimpleFilterRecord{-123, 456});
    filters.Configure(SourceFilters::BiquadFilterRecord{1, 2, 3, 4, 5});
    StereoFrame16 frame = Constant(300, -700);
    // Runs a frame first so that the document carries non-zero history along with the
    // coefficients.
    filters.ProcessFrame(frame);
    const nlohmann::json document = filters.CaptureState();
    EXPECT_EQ(document["schema"], "razizi_source_filters_v1");

    SourceFilters restored;
    std::string error;
    ASSERT_TRUE(restored.RestoreState(document, &error)) << error;
    EXPECT_EQ(restored.CaptureState(), document);
    // Equal output for one more frame shows that the restored history is really used, not just
    // stored.
    StereoFrame16 a = Constant(11, 12);
    StereoFrame16 b = a;
    filters.ProcessFrame(a);
    restored.ProcessFrame(b);
    EXPECT_EQ(a, b);

    struct Case {
        const char* name;
        void (*edit)(nlohmann::json&);
        const char* message_start;
    };
    // A missing or different schema, or a document that is no object, gets the schema message. A
    // schema of the wrong type or a bad field gets the other one, of which only the part up to the
    // colon is pinned.
    const Case cases[] = {
        {"simple lacks y1", [](nlohmann::json& d) { d["simple"].erase("y1"); }, "invalid source-filter state: "},
        {"boolean as number", [](nlohmann::json& d) { d["biquad_enabled"] = 1; }, "invalid source-filter state: "},
        {"short history pair", [](nlohmann::json& d) { d["biquad"]["x2"] = {1}; }, "invalid source-filter state: "},
        {"schema not a string", [](nlohmann::json& d) { d["schema"] = 5; }, "invalid source-filter state: "},
        {"missing schema", [](nlohmann::json& d) { d.erase("schema"); }, "invalid source-filter state schema"},
        {"other schema", [](nlohmann::json& d) { d["schema"] = "razizi_source_filters_v2"; },
         "invalid source-filter state schema"},
        {"not an object", [](nlohmann::json& d) { d = nlohmann::json::array(); }, "invalid source-filter state schema"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json broken = document;
        c.edit(broken);
        SourceFilters target;
        // The fresh target differs from the document, so comparing its state before and after
        // would reveal a partial restore, such as one-pole values stored before the biquad's short
        // pair is noticed.
        const nlohmann::json before = target.CaptureState();
        std::string message;
        EXPECT_FALSE(target.RestoreState(broken, &message));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
        EXPECT_EQ(target.CaptureState(), before);
        EXPECT_FALSE(target.RestoreState(broken, nullptr));
    }

    // Numbers convert: further pair elements are ignored, a large integer keeps its low bits.
    nlohmann::json loose = document;
    // 70000 - 65536 leaves 4464, and -2.5 loses its fraction toward zero and becomes -2.
    loose["simple"]["y1"] = {70000, -2.5, 9};
    // This is 2^32 + 1, so the low 32 bits leave 1.
    loose["biquad"]["a1"] = 4294967297.0;
    ASSERT_TRUE(restored.RestoreState(loose, &error)) << error;
    EXPECT_EQ(restored.simple_filter.y1, (StereoSample16{static_cast<std::int16_t>(70000), -2}));
    EXPECT_EQ(restored.biquad_filter.a1, 1);
}

}  // namespace
