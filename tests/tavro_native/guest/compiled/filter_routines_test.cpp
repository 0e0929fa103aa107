/*
 * Runs two sample-processing routines, picked by the guest addresses 0x4A022C and 0x4A0338, on
 * hand-built guest memory and compares the results with plain C++ arithmetic. DelayLine and
 * Network write a state record, a table of sample pointers and the sample blocks, then point r0 at
 * the record and r1 at the table. The expected values come from the same Input, Delayed and Old
 * formulas that filled the memory, so a change to one of them moves both sides together. The
 * decline tests spoil one address or count at a time and leave it to RoutineGuest to check that
 * nothing was touched.
 */
#include <gtest/gtest.h>

#include <array>

#include "routine_test_support.h"

namespace {

using tavro_test::kRamBase;
using tavro_test::RoutineGuest;

constexpr std::uint32_t kFilterRecord = kRamBase + 0x100;
constexpr std::uint32_t kPointers = kRamBase + 0x300;
// 160 words are 640 bytes, or 0x280, so sample blocks placed 0x400 apart do not touch.
constexpr std::uint32_t kSamples = 160;

std::int32_t At(RoutineGuest& guest, std::uint32_t block, std::uint32_t index) {
    return static_cast<std::int32_t>(guest.Peek(block + 4 * index));
}

struct DelayLine : RoutineGuest {
    static constexpr std::array<std::uint32_t, 2> kInputs = {kRamBase + 0x1000, kRamBase + 0x1400};
    static constexpr std::array<std::uint32_t, 2> kLines = {kRamBase + 0x4000, kRamBase + 0x6000};
    static constexpr std::uint32_t kPosition = 2;

    explicit DelayLine(std::uint8_t channels) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            Poke(kPointers + 4 * k, kInputs[k]);
            // Four line bases fit between offset 28 and the carried outputs at 44. Channel k
            // starts from an earlier output of 5 + 100 * k, so a mix-up of the channels shows.
            Poke(kFilterRecord + 28 + 4 * k, kLines[k]);
            Poke(kFilterRecord + 44 + 4 * k, 5 + 100 * k);
            for (std::uint32_t l = 0; l < kSamples; ++l) {
                Poke(kInputs[k] + 4 * l, static_cast<std::uint32_t>(Input(k, l)));
                Poke(Line(k) + 4 * l, static_cast<std::uint32_t>(Delayed(k, l)));
            }
        }
        // Three blocks of 640 bytes make a line of 1920 bytes, which fits the 0x2000 between the
        // two line bases. The position counts blocks, not samples.
        Poke(kFilterRecord + 60, 3);
        Poke(kFilterRecord + 64, kPosition);
        Poke(kFilterRecord + 68, 1);    // c1: G(z, 1) is z / 128 rounded toward zero
        Poke(kFilterRecord + 72, 128);  // c2 and c3 of 128: the output is the plain sum
        Poke(kFilterRecord + 76, 128);
        PokeByte(kFilterRecord + 85, channels);
        PokeByte(kFilterRecord + 86, 1);
        state.r[0] = kFilterRecord;
        state.r[1] = kPointers;
    }
    static std::uint32_t Line(std::uint32_t k) { return kLines[k] + 640 * kPosition; }
    static std::int32_t Input(std::uint32_t k, std::uint32_t l) { return static_cast<std::int32_t>(l) - 80 + 7 * k; }
    // Signs alternate so that both directions of the rounding occur: on channel 0, l = 159 gives
    // -795, and -795 / 128 is -6 where an arithmetic shift would give -7.
    static std::int32_t Delayed(std::uint32_t k, std::uint32_t l) {
        const auto magnitude = static_cast<std::int32_t>(l * 5 + k);
        return (l % 2) ? -magnitude : magnitude;  // -1 at l = 0 of channel 1... and large values further on
    }
};

TEST(DelayLineFilterTest, FiltersEachChannelAndAdvancesTheLine) {
    DelayLine guest(2);
    // Delayed(1, 0) is 1; -1 in its place tests the rounding right below zero, where -1 / 128 is
    // 0.
    guest.Poke(DelayLine::Line(1), static_cast<std::uint32_t>(-1));
    guest.ExpectHandled(0x4A022C, 1280);
    for (std::uint32_t k = 0; k < 2; ++k) {
        // The output feeds back: a sample adds the one before it, starting from the value carried
        // in the record. Channel 0 begins with -80 - 0 + 5 = -75, channel 1 with -73 - 0 + 105 =
        // 32.
        std::int32_t previous = 5 + 100 * static_cast<std::int32_t>(k);
        for (std::uint32_t l = 0; l < kSamples; ++l) {
            const std::int32_t z = (k == 1 && l == 0) ? -1 : DelayLine::Delayed(k, l);
            const std::int32_t expected = DelayLine::Input(k, l) - z / 128 + previous;
            // The filter works in place: the line block ends up with the output, and the input
            // block with the delayed samples the line held before.
            ASSERT_EQ(At(guest, DelayLine::Line(k), l), expected) << k << " " << l;
            ASSERT_EQ(At(guest, DelayLine::kInputs[k], l), z);
            previous = expected;
        }
        EXPECT_EQ(static_cast<std::int32_t>(guest.Peek(kFilterRecord + 44 + 4 * k)), previous);
    }
    EXPECT_EQ(guest.Peek(kFilterRecord + 64), 0u);  // 2 + 1 reaches the block count of 3
}

TEST(DelayLineFilterTest, EarlyReturnAndDeclines) {
    DelayLine disabled(2);
    disabled.PokeByte(kFilterRecord + 86, 0);
    // Taken after the switch byte is cleared, so a difference could come from the call alone.
    const std::uint64_t content = disabled.memory.ContentFingerprint();
    disabled.ExpectHandled(0x4A022C, 0);
    EXPECT_EQ(disabled.memory.ContentFingerprint(), content);

    DelayLine one(1);
    one.ExpectHandled(0x4A022C, 640);
    EXPECT_EQ(one.Peek(kFilterRecord + 64), 0u);

    DelayLine too_many(5);  // more channels than the record has lines for
    too_many.ExpectDeclined(0x4A022C);
    DelayLine on_record(2);
    // This block runs from kRamBase to kRamBase + 0x280 and so covers the record at + 0x100.
    on_record.Poke(kPointers + 4, kFilterRecord - 0x100);
    on_record.ExpectDeclined(0x4A022C);
    DelayLine on_pointers(1);
    on_pointers.Poke(kPointers, kPointers - 0x200);
    on_pointers.ExpectDeclined(0x4A022C);
    DelayLine read_only(2);
    read_only.Poke(kFilterRecord + 28, 0x2F0000);
    read_only.ExpectDeclined(0x4A022C);
    DelayLine top(1);
    // 0xFFFFFD84 + 640 passes 2^32 by 4 bytes, so the last word would wrap to address 0.
    top.Poke(kPointers, 0xFFFFFD84);
    top.ExpectDeclined(0x4A022C);
}

TEST(DelayLineFilterTest, SignedRoundingOfTheScaledProduct) {
    // G(-1, 1) is 0 where a plain shift would give -1: with z = -1 and no input the output is 0.
    DelayLine guest(1);
    guest.Poke(kFilterRecord + 44, 0);
    guest.Poke(kFilterRecord + 76, 0);
    // Input(0, 0) would be -80; zero here, with no carried output, leaves nothing but the rounded
    // product to show up in the line.
    guest.Poke(DelayLine::kInputs[0], 0);
    guest.Poke(DelayLine::Line(0), static_cast<std::uint32_t>(-1));
    guest.ExpectHandled(0x4A022C, 640);
    EXPECT_EQ(At(guest, DelayLine::Line(0), 0), 0);
}

struct Network : RoutineGuest {
    static constexpr std::array<std::uint32_t, 2> kBlocks = {kRamBase + 0x1000, kRamBase + 0x1400};
    static constexpr std::array<std::uint32_t, 5> kBaseOffsets = {56, 72, 88, 92, 120};
    static constexpr std::array<std::uint32_t, 5> kPositions = {0, 160, 0, 0, 320};
    static constexpr std::array<std::uint32_t, 5> kLengths = {320, 320, 160, 480, 480};

    Network() {
        static constexpr std::array<std::uint32_t, 5> kPositionOffsets = {156, 164, 176, 180, 196};
        static constexpr std::array<std::uint32_t, 5> kLengthOffsets = {152, 160, 168, 172, 192};
        for (std::uint32_t i = 0; i < 5; ++i) {
            Poke(kFilterRecord + kPositionOffsets[i], kPositions[i]);
            Poke(kFilterRecord + kLengthOffsets[i], kLengths[i]);
        }
        for (std::uint32_t h = 0; h < 2; ++h) {
            Poke(kPointers + 4 * h, kBlocks[h]);
            Poke(kFilterRecord + 204 + 4 * h, 77);
            for (std::uint32_t i = 0; i < 5; ++i) {
                Poke(kFilterRecord + kBaseOffsets[i] + (i == 2 || i == 3 ? 8 : 4) * h, LineBase(h, i));
            }
            for (std::uint32_t j = 0; j < kSamples; ++j) {
                for (std::uint32_t i = 0; i < 6; ++i) Poke(Block(h, i) + 4 * j, static_cast<std::uint32_t>(Old(h, i, j)));
            }
        }
        Poke(kFilterRecord + 220, 128);  // k1
        Poke(kFilterRecord + 224, 128);  // k7; the other coefficients are 0
        PokeByte(kFilterRecord + 256, 1);
        state.r[0] = kFilterRecord;
        state.r[1] = kPointers;
    }
    // 0x800 bytes hold 512 samples, more than the 480 of the longest line, so the lines stay
    // apart.
    static std::uint32_t LineBase(std::uint32_t h, std::uint32_t i) { return kRamBase + 0x4000 + (5 * h + i) * 0x800; }
    // Block 0 is the channel's own, 1 to 5 the current part of each line.
    static std::uint32_t Block(std::uint32_t h, std::uint32_t i) {
        return i == 0 ? kBlocks[h] : LineBase(h, i - 1) + 4 * kPositions[i - 1];
    }
    // The six blocks of a channel hold separate ranges, and the 200 between channels is no
    // multiple of 3, so no two samples share a value and one copied from the wrong place is
    // noticed.
    static std::int32_t Old(std::uint32_t h, std::uint32_t i, std::uint32_t j) {
        return static_cast<std::int32_t>((i + 1) * 1000 + 3 * j) - 200 * static_cast<std::int32_t>(h);
    }
};

TEST(FilterNetworkTest, MovesSamplesThroughTheLines) {
    Network guest;
    // 7680 bytes are 2 channels of 6 blocks of 640 bytes.
    guest.ExpectHandled(0x4A0338, 7680);
    for (std::uint32_t h = 0; h < 2; ++h) {
        for (std::uint32_t j = 0; j < kSamples; ++j) {
            const auto old = [&](std::uint32_t i) { return Network::Old(h, i, j); };
            // With k1 = k7 = 128 and the rest 0: out = c + line 1, lines 1 and 2 take the input,
            // lines 3 and 4 take line 2, line 5 takes line 3 - line 4.
            ASSERT_EQ(At(guest, Network::Block(h, 0), j), old(5) + old(1)) << h << " " << j;
            ASSERT_EQ(At(guest, Network::Block(h, 1), j), old(0));
            ASSERT_EQ(At(guest, Network::Block(h, 2), j), old(0));
            ASSERT_EQ(At(guest, Network::Block(h, 3), j), old(2));
            ASSERT_EQ(At(guest, Network::Block(h, 4), j), old(2));
            ASSERT_EQ(At(guest, Network::Block(h, 5), j), old(3) - old(4));
        }
        EXPECT_EQ(static_cast<std::int32_t>(guest.Peek(kFilterRecord + 204 + 4 * h)), Network::Old(h, 5, kSamples - 1));
    }
    EXPECT_EQ(guest.PeekWords(kFilterRecord + 156, 1)[0], 160u);
    EXPECT_EQ(guest.Peek(kFilterRecord + 164), 0u);
    EXPECT_EQ(guest.Peek(kFilterRecord + 176), 0u);
    EXPECT_EQ(guest.Peek(kFilterRecord + 180), 160u);
    EXPECT_EQ(guest.Peek(kFilterRecord + 196), 0u);
}

TEST(FilterNetworkTest, EarlyReturnAndDeclines) {
    Network disabled;
    disabled.PokeByte(kFilterRecord + 256, 0);
    disabled.ExpectHandled(0x4A0338, 0);
    Network on_record;
    // Position 320 adds 1280 bytes to the base, so the current block begins exactly at the record.
    on_record.Poke(kFilterRecord + 120, kFilterRecord - 4 * 320);  // line 5 of channel 0 over the state record
    on_record.ExpectDeclined(0x4A0338);
    Network read_only;
    read_only.Poke(kPointers + 4, 0x2F0000);
    read_only.ExpectDeclined(0x4A0338);
    Network unmapped_record;
    unmapped_record.state.r[0] = 0x100000;
    unmapped_record.ExpectDeclined(0x4A0338);
}

}  // namespace
