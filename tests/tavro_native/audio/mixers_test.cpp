/*
 * Ticks the DSP mixer stage on hand-built guest memory and checks the 16-bit stereo frame, the aux
 * send block and the saved state. A test calls Reset on a new mixer, fills the configuration bytes
 * and the three four-channel mixes, then runs Tick and reads back the frame, the sent bytes or
 * State(). Settings last from one tick to the next and change only where a bit in the first
 * configuration word asks for it. Later tests take the mixer through Sleep, Wakeup and a JSON
 * document.
 */
#include "tavro_native/audio/mixers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "dsp_test_memory.h"

namespace {

using namespace dsp_test;
using AudioCore::StereoFrame16;
using AudioCore::HLE::DspConfiguration;
using AudioCore::HLE::IntermediateMixes;
using AudioCore::HLE::IntermediateMixSamples;
using AudioCore::HLE::Mixers;

// Everything one Tick reads or writes, all zero at first, so a case sets only what it needs. The
// setters chain, and each ORs its own bits into the word at offset 0; a plain store there would
// drop the bits of an earlier setter.
struct Blocks {
    std::array<std::uint8_t, DspConfiguration::kSize> config{};
    std::array<std::uint8_t, IntermediateMixSamples::kSize> returned{};
    std::array<std::uint8_t, IntermediateMixSamples::kSize> send{};
    // Indexed by mix, then sample, then channel, whereas the byte blocks above run channel by
    // channel within each bus.
    IntermediateMixes mixes{};

    Blocks& Volumes(float v0, float v1, float v2) {
        const Bytes b{config};
        b.F32(0x04, v0);
        b.F32(0x08, v1);
        b.F32(0x0C, v2);
        b.U32(0x00, b.ReadU32(0x00) | kVolume0 | kVolume1 | kVolume2);
        return *this;
    }
    Blocks& Format(std::uint16_t format) {
        const Bytes b{config};
        b.U16(0x16, format);
        b.U32(0x00, b.ReadU32(0x00) | kOutputFormat);
        return *this;
    }
    Blocks& BusA(bool on) {
        const Bytes b{config};
        b.U16(0x28, on ? 1 : 0);
        b.U32(0x00, b.ReadU32(0x00) | kAuxBusA);
        return *this;
    }
    // Bus A of a block, channel by channel.
    static std::int32_t BusA(const std::array<std::uint8_t, IntermediateMixSamples::kSize>& block, std::size_t channel,
                             std::size_t sample) {
        // Channel 1, sample 9 is word 1 * 160 + 9 = 169, so its bytes start at 676.
        const std::size_t at = (channel * 160 + sample) * 4;
        // Joins little-endian bytes. The top byte is made unsigned first, because a byte promotes
        // to signed int and shifting 128 or more by 24 would reach the sign bit.
        return static_cast<std::int32_t>(block[at] | (block[at + 1] << 8) | (block[at + 2] << 16) |
                                         (static_cast<std::uint32_t>(block[at + 3]) << 24));
    }
};

StereoFrame16 Tick(Mixers& mixers, Blocks& b) {
    mixers.Tick(b.config, b.returned, b.send, b.mixes);
    return mixers.CurrentFrame();
}

TEST(Mixers, FoldDownCases) {
    struct Case {
        const char* name;
        void (*setup)(Blocks&);
        std::size_t sample;
        std::int16_t left, right;
    };
    const Case cases[] = {
        {"stereo pass-through, channel 2 added to the left",
         [](Blocks& b) {
             // Channels 0 and 2 go left, 1 and 3 go right: 1234 + 100 = 1334 and -2000 + 7 =
             // -1993.
             b.Volumes(1, 1, 1).Format(1);
             b.mixes[0][5] = {1234, -2000, 100, 7};
         },
         5, 1334, -1993},
        {"three mixes of +30000 saturate",
         [](Blocks& b) {
             // No format is set, so format 1 from Reset applies. The sums of 90000 and -90000 must
             // stop at the 16-bit limits instead of wrapping.
             b.Volumes(1, 1, 1);
             for (auto& mix : b.mixes) mix[0] = {30000, -30000, 0, 0};
         },
         0, 32767, -32768},
        {"a mix above the range is clamped before it is added",
         [](Blocks& b) {
             b.Volumes(1, 0, 0);
             b.mixes[0][1] = {100000, -100000, 0, 0};
         },
         1, 32767, -32768},
        {"gains are applied and truncated toward zero",
         [](Blocks& b) {
             b.Volumes(0.5f, 0, 0);
             // 500.5 becomes 500 and -500.5 becomes -500; rounding down would give -501 on the
             // right.
             b.mixes[0][2] = {1001, -1001, 0, 0};
         },
         2, 500, -500},
        {"mono of four 1000s",
         [](Blocks& b) {
             b.Volumes(1, 0, 0).Format(0);
             // Both sides get the same value, here half the sum of the four channels: 4000 / 2 =
             // 2000.
             b.mixes[0][3] = {1000, 1000, 1000, 1000};
         },
         3, 2000, 2000},
        {"surround folds like stereo",
         [](Blocks& b) {
             b.Volumes(1, 0, 0).Format(2);
             b.mixes[0][4] = {10, 20, 30, 40};
         },
         4, 40, 60},
        {"output format 3 is silent",
         [](Blocks& b) {
             // The state loader refuses this format, but a guest can still write it, so Tick has
             // to accept it and play nothing.
             b.Volumes(1, 1, 1).Format(3);
             b.mixes[0][0] = {1000, 1000, 1000, 1000};
         },
         0, 0, 0},
        {"a NaN volume adds nothing",
         [](Blocks& b) {
             // Only the first mix drops out. The second must still arrive as 5 and 6, so the NaN
             // must not spread through the sum.
             b.Volumes(std::numeric_limits<float>::quiet_NaN(), 1, 0);
             b.mixes[0][6] = {1000, 1000, 0, 0};
             b.mixes[1][6] = {5, 6, 0, 0};
         },
         6, 5, 6},
        {"an infinite volume adds nothing",
         [](Blocks& b) {
             // An infinite gain counts as no gain, unlike the large finite one in the next case,
             // which can saturate.
             b.Volumes(std::numeric_limits<float>::infinity(), 0, 0);
             b.mixes[0][7] = {1000, -1000, 0, 0};
         },
         7, 0, 0},
        {"a huge volume over opposite channels saturates or gives 0",
         [](Blocks& b) {
             // On the right, 5 * 3e38 is beyond the float range and must saturate. On the left,
             // 1000 and -1000 are scaled to opposite extremes, and the expected result is 0.
             b.Volumes(3e38f, 0, 0);
             b.mixes[0][8] = {1000, 0, -1000, 5};
         },
         8, 0, 32767},
        {"bus A enabled plays what the guest returned",
         [](Blocks& b) {
             b.Volumes(0, 1, 0).BusA(true);
             // The voices' 111 and 222 must not be heard: with the bus on, mix 1 comes from the
             // returned block, scaled by the second volume.
             b.mixes[1][9] = {111, 222, 0, 0};
             Bytes{b.returned}.U32((0 * 160 + 9) * 4, 3000);
             Bytes{b.returned}.U32((1 * 160 + 9) * 4, static_cast<std::uint32_t>(-4000));
         },
         9, 3000, -4000},
        {"bus A disabled plays this frame's voices",
         [](Blocks& b) {
             b.Volumes(0, 1, 0).BusA(false);
             b.mixes[1][9] = {111, 222, 0, 0};
             // A decoy that must be ignored while the bus is off.
             Bytes{b.returned}.U32((0 * 160 + 9) * 4, 3000);
         },
         9, 111, 222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixers mixers;
        mixers.Reset();
        Blocks b;
        c.setup(b);
        const StereoFrame16 frame = Tick(mixers, b);
        EXPECT_EQ(frame[c.sample][0], c.left);
        EXPECT_EQ(frame[c.sample][1], c.right);
        // Tick clears the change word once it has taken the settings, so the next frame does not
        // apply them again.
        EXPECT_EQ(Bytes{b.config}.ReadU32(0), 0u);
        for (std::size_t i = 0; i < 160; ++i) {
            if (i != c.sample) {
                ASSERT_EQ(frame[i], (AudioCore::StereoSample16{0, 0})) << i;
            }
        }
    }
}

TEST(Mixers, AnEnabledBusSendsThisFramesMixAndADisabledOneLeavesTheSendBlock) {
    Mixers mixers;
    mixers.Reset();
    Blocks b;
    b.BusA(true);
    b.send.fill(0xEE);
    for (std::size_t i = 0; i < 160; ++i) {
        // The index is the sample value, rising in channel 0 and falling in channel 1, so a
        // shifted or swapped write gives a wrong number.
        b.mixes[1][i] = {static_cast<std::int32_t>(i), -static_cast<std::int32_t>(i), 7, 8};
        b.mixes[2][i] = {1, 2, 3, 4};
    }
    Tick(mixers, b);
    for (std::size_t i = 0; i < 160; ++i) {
        EXPECT_EQ(Blocks::BusA(b.send, 0, i), static_cast<std::int32_t>(i));
        EXPECT_EQ(Blocks::BusA(b.send, 1, i), -static_cast<std::int32_t>(i));
        EXPECT_EQ(Blocks::BusA(b.send, 3, i), 8);
    }
    // Bus B stays disabled: its half of the send block is untouched.
    EXPECT_TRUE(std::all_of(b.send.begin() + IntermediateMixSamples::kBusSize, b.send.end(),
                            [](std::uint8_t v) { return v == 0xEE; }));
    // Mix 2 belongs to bus B. With that bus off, the voices' samples are kept in the mixer's own
    // state.
    EXPECT_EQ(mixers.State().intermediate_mix_buffer[2], b.mixes[2]);
}

// Each of the three buses at once, with its own volume: mix 0 always from the voices, buses A and B
// from the voices or, when routed through the guest, from the guest's returned half of the block.
TEST(Mixers, TheThreeBusesEachTakeTheirOwnSourceVolumeAndSendHalf) {
    // The expected sums are spelled out as mix 0 + mix 1 + mix 2 to show which source each bus
    // used. Sending bus A through the guest turns 1000 * 0.5 = 500 into -100 * 0.5 = -50 on the
    // left, for a total of 1100.
    struct Case {
        const char* name;
        bool bus_a, bus_b;
        std::int16_t left, right;
    };
    // Voices: mix 0 (400, -400), mix 1 (1000, 2000), mix 2 (3000, 5000); returned: bus A (-100, 100),
    // bus B (7000, -7000). Volumes 1, 0.5 and 0.25.
    const Case cases[] = {
        {"both buses from the voices", false, false, 400 + 500 + 750, -400 + 1000 + 1250},
        {"bus A through the guest", true, false, 400 - 50 + 750, -400 + 50 + 1250},
        {"bus B through the guest", false, true, 400 + 500 + 1750, -400 + 1000 - 1750},
        {"both buses through the guest", true, true, 400 - 50 + 1750, -400 + 50 - 1750},
    };
    constexpr std::size_t kSample = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mixers mixers;
        mixers.Reset();
        Blocks b;
        b.Volumes(1.0f, 0.5f, 0.25f).BusA(c.bus_a);
        const Bytes config{b.config};
        // Bus B's enable sits two bytes after bus A's. Its change bit is ORed in so that the bits
        // set by the chain above survive.
        config.U16(0x2A, c.bus_b ? 1 : 0);
        config.U32(0x00, config.ReadU32(0x00) | kAuxBusB);
        b.send.fill(0xEE);
        b.mixes[0][kSample] = {400, -400, 0, 0};
        // Mix 1 uses channels 0 and 3, mix 2 channels 2 and 1. The send checks can then tell
        // channels apart that the stereo fold adds together.
        b.mixes[1][kSample] = {1000, 0, 0, 2000};
        b.mixes[2][kSample] = {0, 5000, 3000, 0};
        const Bytes returned{b.returned};
        returned.U32((0 * 160 + kSample) * 4, static_cast<std::uint32_t>(-100));
        returned.U32((1 * 160 + kSample) * 4, 100);
        returned.U32(IntermediateMixSamples::kBusSize + (2 * 160 + kSample) * 4, 7000);
        returned.U32(IntermediateMixSamples::kBusSize + (3 * 160 + kSample) * 4, static_cast<std::uint32_t>(-7000));

        const StereoFrame16 frame = Tick(mixers, b);
        EXPECT_EQ(frame[kSample], (AudioCore::StereoSample16{c.left, c.right}));

        const Bytes sent{b.send};
        const auto untouched = [&](std::size_t from) {
            return std::all_of(b.send.begin() + static_cast<std::ptrdiff_t>(from),
                               b.send.begin() + static_cast<std::ptrdiff_t>(from + IntermediateMixSamples::kBusSize),
                               [](std::uint8_t v) { return v == 0xEE; });
        };
        if (c.bus_a) {
            // The guest gets the mix before volume: 1000 and 2000, not 500 and 1000. The silent
            // channel 1 must be written as 0 too, or stale bytes would remain.
            EXPECT_EQ(static_cast<std::int32_t>(sent.ReadU32((0 * 160 + kSample) * 4)), 1000);
            EXPECT_EQ(static_cast<std::int32_t>(sent.ReadU32((3 * 160 + kSample) * 4)), 2000);
            EXPECT_EQ(static_cast<std::int32_t>(sent.ReadU32((1 * 160 + kSample) * 4)), 0);
        } else {
            EXPECT_TRUE(untouched(0));
        }
        if (c.bus_b) {
            const std::size_t bus = IntermediateMixSamples::kBusSize;
            EXPECT_EQ(static_cast<std::int32_t>(sent.ReadU32(bus + (1 * 160 + kSample) * 4)), 5000);
            EXPECT_EQ(static_cast<std::int32_t>(sent.ReadU32(bus + (2 * 160 + kSample) * 4)), 3000);
            EXPECT_EQ(static_cast<std::int32_t>(sent.ReadU32(bus + (0 * 160 + kSample) * 4)), 0);
        } else {
            EXPECT_TRUE(untouched(IntermediateMixSamples::kBusSize));
        }
    }
}

TEST(Mixers, ChangeFlags) {
    Mixers mixers;
    mixers.Reset();
    Blocks b;
    b.Volumes(0.25f, 0.5f, 0.75f).Format(0).BusA(true);
    Bytes{b.config}.U16(0x2A, 1);  // bus B's value, not flagged
    Tick(mixers, b);
    EXPECT_EQ(mixers.State().intermediate_mixer_volume, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(mixers.State().output_format, 0);
    EXPECT_EQ(mixers.State().aux_bus_enable, (std::array<bool, 2>{true, false}));

    // A zero word changes nothing and is not written; unknown bits alone are just cleared.
    Blocks again;
    // This value has no change bit, so it must stay unused through both ticks below.
    Bytes{again.config}.F32(0x04, 9.0f);
    Tick(mixers, again);
    EXPECT_EQ(mixers.State().intermediate_mixer_volume[0], 0.25f);
    Bytes{again.config}.U32(0x00, 0x80000001u);
    Tick(mixers, again);
    EXPECT_EQ(Bytes{again.config}.ReadU32(0), 0u);
    EXPECT_EQ(mixers.State().intermediate_mixer_volume[0], 0.25f);
}

TEST(Mixers, SleepWakeupAndReset) {
    Mixers mixers;
    mixers.Reset();
    Blocks b;
    b.Volumes(1, 0, 0);
    b.mixes[0][0] = {42, 43, 0, 0};
    Tick(mixers, b);
    // Sleep copies the live state and frame to the backup, and Reset then clears only the live
    // side. In the opposite order the backup would hold silence.
    mixers.Sleep();
    mixers.Reset();
    EXPECT_EQ(mixers.CurrentFrame()[0], (AudioCore::StereoSample16{0, 0}));
    EXPECT_EQ(mixers.State().output_format, 1);
    EXPECT_EQ(mixers.BackupFrame()[0], (AudioCore::StereoSample16{42, 43}));  // Reset keeps the backup
    mixers.Wakeup();
    EXPECT_EQ(mixers.CurrentFrame()[0], (AudioCore::StereoSample16{42, 43}));
    EXPECT_EQ(mixers.State().intermediate_mixer_volume[0], 1.0f);
    // The backup now reads as the live side did after Reset, a zero frame and format 1, so the
    // slept frame is no longer held there.
    EXPECT_EQ(mixers.BackupFrame()[0], (AudioCore::StereoSample16{0, 0}));
    EXPECT_EQ(mixers.BackupState().output_format, 1);
}

TEST(Mixers, StateDocumentRoundTripsAndRefusesWithoutChange) {
    Mixers mixers;
    mixers.Reset();
    Blocks b;
    b.Volumes(0.5f, 2, -1).Format(2).BusA(true);
    b.mixes[0][3] = {1000, 2000, 3, 4};
    Tick(mixers, b);
    // Puts this frame and its settings into the backup as well, so both halves of the document
    // carry real data.
    mixers.Sleep();
    const nlohmann::json saved = mixers.CaptureState();
    EXPECT_EQ(saved["schema"], "razizi_hle_mixers_v1");

    Mixers restored;
    restored.Reset();
    std::string error;
    ASSERT_TRUE(restored.RestoreState(saved, &error)) << error;
    EXPECT_EQ(restored.CaptureState(), saved);

    // Longer arrays are accepted and their extra elements ignored.
    nlohmann::json longer = saved;
    longer["current_frame"].push_back({1, 2});
    longer["state"]["intermediate_mixer_volume"].push_back(9.0);
    longer["state"]["intermediate_mix_buffer"][0][0].push_back(5);
    ASSERT_TRUE(restored.RestoreState(longer, &error)) << error;
    EXPECT_EQ(restored.CaptureState(), saved);

    struct Case {
        const char* name;
        void (*change)(nlohmann::json&);
        const char* message;  // a prefix
    };
    // Messages ending in a colon and a space go on with detail that is not compared. A missing
    // schema is reported like a wrong one, but a schema of the wrong type counts as a malformed
    // document. Short arrays are refused, although longer ones were accepted above.
    const Case cases[] = {
        {"other schema", [](nlohmann::json& d) { d["schema"] = "razizi_hle_mixers_v2"; }, "invalid HLE mixer state schema"},
        {"no schema", [](nlohmann::json& d) { d.erase("schema"); }, "invalid HLE mixer state schema"},
        {"schema not a string", [](nlohmann::json& d) { d["schema"] = 1; }, "invalid HLE mixer state: "},
        {"no aux_bus_enable", [](nlohmann::json& d) { d["state"].erase("aux_bus_enable"); }, "invalid HLE mixer state: "},
        {"output format 3", [](nlohmann::json& d) { d["backup_state"]["output_format"] = 3; },
         "invalid output format in HLE mixer state"},
        {"159 pairs", [](nlohmann::json& d) { d["backup_frame"].erase(d["backup_frame"].size() - 1); },
         "invalid HLE mixer state: "},
        {"a sample that is text", [](nlohmann::json& d) { d["state"]["intermediate_mix_buffer"][2][159][3] = "x"; },
         "invalid HLE mixer state: "},
        {"an enable that is a number", [](nlohmann::json& d) { d["state"]["aux_bus_enable"][1] = 1; },
         "invalid HLE mixer state: "},
    };
    Mixers target;
    target.Reset();
    ASSERT_TRUE(target.RestoreState(saved, &error));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json document = saved;
        // The saved value is 0.5. Some faults sit in the backup or late in an array, so values
        // read before the fault must not have reached the mixer.
        document["state"]["intermediate_mixer_volume"][0] = 0.125;  // would show if anything were taken
        c.change(document);
        error.clear();
        EXPECT_FALSE(target.RestoreState(document, &error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(target.CaptureState(), saved);
    }
    // Not an object, and nowhere to put a message: the call must refuse without writing through
    // the null pointer.
    EXPECT_FALSE(target.RestoreState(nlohmann::json::array(), nullptr));
}

}  // namespace
