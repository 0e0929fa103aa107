#include "tavro_native/audio/codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include "audio_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using AudioCore::StereoSample16;
using namespace AudioCore::Codec;

TEST(Codec, PcmWorkedValues) {
    struct Case {
        const char* name;
        bool pcm16;
        unsigned channels;
        std::vector<std::uint8_t> bytes;
        std::uint64_t count;
        std::vector<StereoSample16> expected;
    };
    const Case cases[] = {
        {"pcm8 mono 0x80", false, 1, {0x80}, 1, {{-32768, -32768}}},
        {"pcm8 mono 0x7F", false, 1, {0x7F}, 1, {{32512, 32512}}},
        {"pcm8 stereo", false, 2, {0x01, 0xFF, 0x80, 0x7F}, 2, {{256, -256}, {-32768, 32512}}},
        {"pcm8 channel count 0 reads stereo", false, 0, {0x02, 0x03}, 1, {{512, 768}}},
        {"pcm16 stereo", true, 2, {0x01, 0x00, 0xFF, 0xFF}, 1, {{1, -1}}},
        {"pcm16 mono", true, 1, {0x00, 0x80, 0xFF, 0x7F}, 2, {{-32768, -32768}, {32767, 32767}}},
        {"empty", true, 1, {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StereoBuffer16 out =
            c.pcm16 ? DecodePCM16(c.channels, c.bytes.data(), c.count) : DecodePCM8(c.channels, c.bytes.data(), c.count);
        EXPECT_EQ(out, StereoBuffer16(c.expected.begin(), c.expected.end()));
    }
}

// More than one block of eight, plus a remainder, so both conversion paths are covered.
TEST(Codec, Pcm8MatchesSoxByteForByte) {
    tavro_test::TempDir dir;
    std::mt19937 random(136);
    std::vector<std::uint8_t> bytes(32728 + 5);
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    audio_test::WriteBytes(dir.Path() / "in.s8", bytes.data(), bytes.size());
    audio_test::Run(std::string(TAVRO_SOX) + " -t s8 -r 32728 -c 1 '" + (dir.Path() / "in.s8").string() +
                    "' -t s16 '" + (dir.Path() / "out.s16").string() + "'");
    const std::vector<std::uint8_t> expected = audio_test::ReadBytes(dir.Path() / "out.s16");
    ASSERT_EQ(expected.size(), bytes.size() * 2);

    const StereoBuffer16 mono = DecodePCM8(1, bytes.data(), bytes.size());
    ASSERT_EQ(mono.size(), bytes.size());
    std::vector<std::uint8_t> left(bytes.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        ASSERT_EQ(mono[i][0], mono[i][1]) << i;
        left[2 * i] = static_cast<std::uint8_t>(mono[i][0]);
        left[2 * i + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(mono[i][0]) >> 8);
    }
    EXPECT_EQ(left, expected);
}

TEST(Codec, AdpcmWorkedValues) {
    AdpcmCoefficients coeffs{};
    {
        SCOPED_TRACE("count 3 gives 4 pairs, the history ending on the extra sample");
        // Zero coefficients, shift 0: nibble x decodes to (x * 2048 + 1024) >> 11 = x.
        const std::uint8_t data[] = {0x00, 0x12, 0x3F};
        ADPCMState state{50, 60};
        const StereoBuffer16 out = DecodeADPCM(data, 3, coeffs, state);
        EXPECT_EQ(out, (StereoBuffer16{{1, 1}, {2, 2}, {3, 3}, {-1, -1}}));
        EXPECT_EQ(state.yn1, -1);
        EXPECT_EQ(state.yn2, 3);
    }
    {
        SCOPED_TRACE("nibble 7 with zero coefficients gives 7");
        const std::uint8_t data[] = {0x00, 0x70};
        ADPCMState state;
        EXPECT_EQ(DecodeADPCM(data, 1, coeffs, state)[0], (StereoSample16{7, 7}));
    }
    {
        SCOPED_TRACE("header 0x2C: pair 2 (entries 4 and 5), shift 12");
        AdpcmCoefficients table{};
        table[4] = 1024;   // 0.5
        table[5] = -2048;  // -1.0
        // Nibble 0xF contributes -1 << 23; with yn1 = 4000, yn2 = 100:
        // (-8388608 + 1024 * 4000 - 2048 * 100 + 1024) >> 11 = -2146.
        const std::uint8_t data[] = {0x2C, 0xF0};
        ADPCMState state{4000, 100};
        const StereoBuffer16 out = DecodeADPCM(data, 1, table, state);
        EXPECT_EQ(out[0], (StereoSample16{-2196, -2196}));
    }
    {
        SCOPED_TRACE("a sample clamped to 32767 feeds 32767 to the next");
        AdpcmCoefficients table{};
        table[0] = 2048;  // coef1 1.0: the next sample repeats yn1 plus its nibble
        // Nibble 7 << 11 << 15 = 7 * 2^26 >> 11 = 229376 before the clamp.
        const std::uint8_t data[] = {0x0F, 0x70};
        ADPCMState state;
        const StereoBuffer16 out = DecodeADPCM(data, 2, table, state);
        EXPECT_EQ(out[0][0], 32767);
        // Nibble 0: (2048 * 32767 + 1024) >> 11 = 32767; a wrapped history would give a negative.
        EXPECT_EQ(out[1][0], 32767);
        EXPECT_EQ(state.yn1, 32767);
        EXPECT_EQ(state.yn2, 32767);
    }
    {
        SCOPED_TRACE("count 0 is empty and keeps the state");
        ADPCMState state{5, 6};
        EXPECT_TRUE(DecodeADPCM(nullptr, 0, coeffs, state).empty());
        EXPECT_EQ(state.yn1, 5);
        EXPECT_EQ(state.yn2, 6);
    }
    {
        SCOPED_TRACE("extreme coefficients wrap in 32 bits instead of overflowing");
        AdpcmCoefficients table{};
        table[0] = -32768;
        table[1] = -32768;
        const std::uint8_t data[] = {0x00, 0x00};
        ADPCMState state{-32768, -32768};
        // 2^30 + 2^30 + 1024 wraps to -2^31 + 1024.
        EXPECT_EQ(DecodeADPCM(data, 1, table, state)[0][0], -32768);
    }
}

TEST(Codec, AdpcmFrameMatchesTheReferenceScript) {
    const std::vector<std::uint8_t> fixture = audio_test::ReadBytes(std::string(TAVRO_AUDIO_FIXTURES) + "/adpcm_frame.bin");
    ASSERT_EQ(fixture.size(), 44u);
    AdpcmCoefficients coeffs;
    std::memcpy(coeffs.data(), fixture.data(), 32);
    ADPCMState state;
    std::memcpy(&state.yn1, fixture.data() + 32, 2);
    std::memcpy(&state.yn2, fixture.data() + 34, 2);

    std::istringstream reference(
        audio_test::Run(std::string(TAVRO_PYTHON3) + " '" + std::string(TAVRO_AUDIO_FIXTURES) + "/adpcm_reference.py'"));
    std::vector<int> expected;
    for (int v; reference >> v;) {
        expected.push_back(v);
    }
    ASSERT_EQ(expected.size(), 16u);

    const StereoBuffer16 out = DecodeADPCM(fixture.data() + 36, 14, coeffs, state);
    ASSERT_EQ(out.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(out[i][0], expected[i]) << i;
        EXPECT_EQ(out[i][1], expected[i]) << i;
    }
    EXPECT_EQ(state.yn1, expected[14]);
    EXPECT_EQ(state.yn2, expected[15]);
}

TEST(Codec, DecodingIntoStorageKeepsItsCapacity) {
    std::vector<std::uint8_t> bytes(2000, 0x11);
    StereoBuffer16 out;
    DecodePCM16(1, bytes.data(), 1000, out);
    const StereoSample16* storage = out.data();
    ADPCMState state;
    DecodeADPCM(bytes.data(), 14 * 70, AdpcmCoefficients{}, state, out);
    EXPECT_EQ(out.data(), storage);
    DecodePCM8(2, bytes.data(), 500, out);
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(out.size(), 500u);
    EXPECT_EQ(out[499], (StereoSample16{0x1100, 0x1100}));
}

// Storage that held other samples, longer or shorter, decodes exactly as fresh storage does: nothing
// of the old contents shows, the odd count's padding pair included.
TEST(Codec, AdpcmIntoUsedStorageMatchesFreshStorage) {
    std::vector<std::uint8_t> bytes(8 * 40);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    for (std::size_t i = 0; i < bytes.size(); i += 8) bytes[i] &= 0x73;
    const AdpcmCoefficients coeffs{0, 0, 2048, 0, 3840, -1920, 3680, -1720, 1960, -400, 3000, -1200, 1200, 300, 3900, -1950};
    for (std::uint64_t count : {1u, 13u, 14u, 15u, 200u, 559u}) {
        SCOPED_TRACE(count);
        ADPCMState fresh_state{3, -7};
        const StereoBuffer16 fresh = DecodeADPCM(bytes.data(), count, coeffs, fresh_state);
        for (std::size_t used : {0u, 1u, 300u, 2000u}) {
            StereoBuffer16 out(used, StereoSample16{12345, -12345});
            ADPCMState state{3, -7};
            DecodeADPCM(bytes.data(), count, coeffs, state, out);
            EXPECT_EQ(out, fresh) << used;
            EXPECT_EQ(state.yn1, fresh_state.yn1);
            EXPECT_EQ(state.yn2, fresh_state.yn2);
        }
    }
}

// DecodeADPCMBatch of `jobs` leaves every output and history as DecodeADPCM of that job alone, in
// every vector width.
void ExpectBatchDecodesEachAsAlone(std::vector<AdpcmJob>& jobs) {
    const std::vector<AdpcmJob> alone = jobs;
    std::vector<StereoBuffer16> first_outs;
    for (const AdpcmJob& job : jobs) first_outs.push_back(*job.out);
    audio_test::ForEachVectorWidth([&] {
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            jobs[i] = alone[i];
            *jobs[i].out = first_outs[i];
        }
        DecodeADPCMBatch(jobs);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            SCOPED_TRACE(i);
            ADPCMState state = alone[i].state;
            const StereoBuffer16 expected = DecodeADPCM(alone[i].data, alone[i].sample_count, alone[i].coeffs, state);
            EXPECT_EQ(*jobs[i].out, expected);
            EXPECT_EQ(jobs[i].state.yn1, state.yn1);
            EXPECT_EQ(jobs[i].state.yn2, state.yn2);
        }
    });
}

// A batch decodes each buffer as DecodeADPCM alone would, history included, whatever the mix of
// lengths in a group of lanes (none, a part frame, odd counts, a lane far longer than the others),
// with products at the wrap and samples at the clamp, and a last group shorter than the lanes.
TEST(Codec, AdpcmBatchesMatchDecodingEachAlone) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> bytes(8 * 400);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    // Every fourth frame with the largest shift, so the clamp and the wrap both occur.
    for (std::size_t i = 0; i < bytes.size(); i += 8) bytes[i] = static_cast<std::uint8_t>(i % 32 == 0 ? bytes[i] | 0x0F : bytes[i] & 0x73);
    const std::array<AdpcmCoefficients, 3> tables{{
        {0, 0, 2048, 0, 3840, -1920, 3680, -1720, 1960, -400, 3000, -1200, 1200, 300, 3900, -1950},
        {-32768, -32768, 32767, 32767, -32768, 32767, 1, -1, 0, 0, 4096, -2048, -32768, -32768, 2047, 2047},
        {100, -200, 300, -400, 500, -600, 700, -800, 900, -1000, 1100, -1200, 1300, -1400, 1500, -1600},
    }};
    const std::vector<std::uint64_t> counts = {2800, 0, 13, 14, 15, 559, 1, 2800, 28, 700, 699, 140, 2800, 3, 29};
    std::vector<StereoBuffer16> outs(counts.size(), StereoBuffer16(5, StereoSample16{9, 9}));
    std::vector<AdpcmJob> jobs;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const ADPCMState start{static_cast<std::int16_t>(i % 2 ? -32768 : 32767), static_cast<std::int16_t>(-37 * i)};
        jobs.push_back({bytes.data() + 8 * (i % 7), counts[i], tables[i % 3], start, &outs[i]});
    }
    ExpectBatchDecodesEachAsAlone(jobs);
    ASSERT_NE(std::count(outs[0].begin(), outs[0].end(), StereoSample16{32767, 32767}), 0);
    ASSERT_NE(std::count(outs[0].begin(), outs[0].end(), StereoSample16{-32768, -32768}), 0);
}

TEST(Codec, AdpcmBatchesMatchDecodingEachAloneUnderEveryFrameHeader) {
    // Every header byte (all sixteen shifts, all eight coefficient pairs, the unused top bit) in
    // every lane, each lane starting at another header, with nibbles of both signs and both ends.
    std::mt19937 random(5);
    std::vector<std::uint8_t> bytes(8 * 256);
    for (std::size_t f = 0; f < 256; ++f) {
        bytes[8 * f] = static_cast<std::uint8_t>(f);
        for (std::size_t b = 1; b < 8; ++b) {
            const std::uint8_t edges[] = {0x78, 0x87, 0x80, 0x07};
            bytes[8 * f + b] = f % 3 == 0 ? edges[(f + b) % 4] : static_cast<std::uint8_t>(random());
        }
    }
    // Twice over, so that every lane reads all 256 frames from its own start.
    const std::vector<std::uint8_t> once = bytes;
    bytes.insert(bytes.end(), once.begin(), once.end());
    const AdpcmCoefficients coeffs{0, 0, 2048, 0, 3840, -1920, -32768, 32767, 1960, -400, 32767, -32768, 1200, 300, 3900, -1950};
    // One group of lanes, and as many buffers as there are voices (groups of every width).
    for (const std::size_t count : {std::size_t{8}, std::size_t{24}}) {
        SCOPED_TRACE(count);
        std::vector<StereoBuffer16> outs(count);
        std::vector<AdpcmJob> jobs;
        for (std::size_t i = 0; i < outs.size(); ++i) {
            const std::size_t first = 37 * i % 256;
            jobs.push_back({bytes.data() + 8 * first, 14 * 256 - i, coeffs,
                            ADPCMState{static_cast<std::int16_t>(1000 * i), static_cast<std::int16_t>(-999 * i)}, &outs[i]});
        }
        ExpectBatchDecodesEachAsAlone(jobs);
    }
}

}  // namespace
