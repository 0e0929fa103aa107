/*
 * Tests native replacements for two guest copy routines: a plain byte copy, and a routine that
 * copies a command block and adds its size to a running total. The guest structs prepare source
 * bytes, pointers and registers, and the tests then check the copied bytes, the final registers
 * and the counters. Cases with overlapping, unmapped, read-only or wrapping ranges must be
 * declined.
 */
#include <gtest/gtest.h>

#include "routine_test_support.h"

namespace {

using tavro_test::kRamBase;
using tavro_test::RoutineGuest;

constexpr std::uint32_t kSource = kRamBase + 0x1000;
constexpr std::uint32_t kDestination = kRamBase + 0x2000;

// Passes destination, source and length in r0 to r2. The source bytes count up from 0x80, so none
// of them equals the zero of untouched memory.
struct CopyGuest : RoutineGuest {
    CopyGuest(std::uint32_t destination, std::uint32_t source, std::uint32_t length) {
        for (std::uint32_t i = 0; i < 0x40; ++i) PokeByte(kSource + i, static_cast<std::uint8_t>(0x80 + i));
        state.r[0] = destination;
        state.r[1] = source;
        state.r[2] = length;
    }
};

TEST(CopyBytesTest, CopiesAndAdvancesBothPointers) {
    // An odd destination and an odd length make sure that the copy does not depend on word
    // alignment.
    CopyGuest guest(kDestination + 1, kSource, 13);
    guest.ExpectHandled(0x371738, 13);
    for (std::uint32_t i = 0; i < 13; ++i) {
        std::uint8_t byte = 0;
        ASSERT_TRUE(guest.memory.Read8(kDestination + 1 + i, &byte));
        EXPECT_EQ(byte, 0x80 + i);
    }
    // Only the low byte of this word matters: it is the first one behind the copy.
    EXPECT_EQ(guest.Peek(kDestination + 14) & 0xFF, 0u);
    // Both registers end just past their ranges, so r0 does not return the original destination as
    // the C memcpy does.
    EXPECT_EQ(guest.state.r[0], kDestination + 14);
    EXPECT_EQ(guest.state.r[1], kSource + 13);

    // Equal pointers are not treated as an overlap. The call is handled with zero bytes copied,
    // yet both pointers still advance by 7.
    CopyGuest same(kSource, kSource, 7);
    same.ExpectHandled(0x371738, 0);
    EXPECT_EQ(same.state.r[0], kSource + 7);
    EXPECT_EQ(same.state.r[1], kSource + 7);

    CopyGuest empty(0x10, 0x20, 0);  // nothing mapped, nothing touched
    empty.ExpectHandled(0x371738, 0);
    EXPECT_EQ(empty.state.r[0], 0x10u);
    EXPECT_EQ(empty.state.r[1], 0x20u);
}

TEST(CopyBytesTest, OverlapDeclinesAndIsCounted) {
    struct Case {
        std::uint32_t destination;
        bool after;
    };
    // The ranges lie 8 bytes apart and share 8 bytes, but the byte counter records the full length
    // of 16. The direction counters tell whether the destination starts above or below the source.
    for (const Case& c : {Case{kSource + 8, true}, Case{kSource - 8, false}}) {
        CopyGuest guest(c.destination, kSource, 16);
        guest.ExpectDeclined(0x371738);
        const auto counters = RoutineGuest::Counters();
        EXPECT_EQ(counters.memcpy_overlap_fallbacks, 1u);
        EXPECT_EQ(counters.memcpy_overlap_bytes, 16u);
        EXPECT_EQ(counters.memcpy_destination_after_source_fallbacks, c.after ? 1u : 0u);
        EXPECT_EQ(counters.memcpy_destination_before_source_fallbacks, c.after ? 0u : 1u);
    }
}

TEST(CopyBytesTest, OtherDeclines) {
    CopyGuest read_only(0x2F0000, kSource, 16);
    read_only.ExpectDeclined(0x371738);
    CopyGuest unmapped(kDestination, 0x100000, 16);
    unmapped.ExpectDeclined(0x371738);
    // Adding 0x20 to 0xFFFFFFF0 passes the top of the address space and would wrap to 0x10.
    CopyGuest wrapping(kDestination, 0xFFFFFFF0, 0x20);
    wrapping.ExpectDeclined(0x371738);
    CopyGuest across_regions(kDestination, kRamBase + 0x20000 - 8, 16);
    across_regions.ExpectDeclined(0x371738);
    // Refusals for other reasons must not be counted as overlaps.
    EXPECT_EQ(RoutineGuest::Counters().memcpy_overlap_fallbacks, 0u);
}

constexpr std::uint32_t kCopyRecord = kRamBase + 0x100;
constexpr std::uint32_t kPointerCell = kRamBase + 0x200;
constexpr std::uint32_t kTotal = kRamBase + 0x204;

// The destination is reached through two steps: the word at 0x2F9E60 gives a cell, and the cell
// holds the address. The total is found through 0x2F9C9C. The record holds the byte count at
// offset 16 and the block index at offset 20.
struct HandOver : RoutineGuest {
    explicit HandOver(std::int32_t count, std::uint32_t destination = kDestination) {
        Poke(0x2F9E60, kPointerCell);
        Poke(0x2F9C9C, kTotal);
        Poke(kPointerCell, destination);
        Poke(kTotal, 1000);
        Poke(kCopyRecord + 16, static_cast<std::uint32_t>(count));
        Poke(kCopyRecord + 20, 1);
        // Block pointers start at offset 8, four bytes each, so index 1 selects the word at offset
        // 12.
        Poke(kCopyRecord + 8 + 4, kSource);  // block 1
        for (std::uint32_t i = 0; i < 0x40; ++i) PokeByte(kSource + i, static_cast<std::uint8_t>(0x80 + i));
        state.r[0] = kCopyRecord;
    }
};

TEST(HandOverCommandBlockTest, CopiesWholeWordPairsAndAddsTheFullCount) {
    struct Case {
        std::int32_t count;
        std::uint32_t copied;
    };
    // The copy length is the count rounded down to a multiple of 8, with negative counts copying
    // nothing. The total still takes the full count: 13 copies 8 bytes and gives 1013, and -3
    // copies none and gives 997.
    for (const Case& c : {Case{13, 8}, Case{16, 16}, Case{7, 0}, Case{-3, 0}}) {
        SCOPED_TRACE(c.count);
        HandOver guest(c.count);
        guest.ExpectHandled(0x466E2C, c.copied);
        // Checking 24 bytes reaches beyond the largest copy of 16, so bytes written too far would
        // show up.
        for (std::uint32_t i = 0; i < 24; ++i) {
            std::uint8_t byte = 0;
            ASSERT_TRUE(guest.memory.Read8(kDestination + i, &byte));
            EXPECT_EQ(byte, i < c.copied ? 0x80 + i : 0) << i;
        }
        const std::uint32_t total = 1000 + static_cast<std::uint32_t>(c.count);
        EXPECT_EQ(guest.Peek(kTotal), total);
        EXPECT_EQ(guest.state.r[0], total);
        EXPECT_EQ(guest.state.r[1], kTotal);
        // r2 keeps the total as it was before the addition.
        EXPECT_EQ(guest.state.r[2], 1000u);
    }
}

TEST(HandOverCommandBlockTest, Declines) {
    // Sixteen bytes from kTotal - 8 run to kTotal + 7 and so cover the total's word.
    HandOver total_inside(16, kTotal - 8);  // the copy would overwrite the total
    total_inside.ExpectDeclined(0x466E2C);
    HandOver overlapping(16, kSource + 4);
    overlapping.ExpectDeclined(0x466E2C);
    HandOver read_only(16, 0x2F0000);
    read_only.ExpectDeclined(0x466E2C);
    // A count of 3 copies nothing, but the call is still declined because the total would have to
    // be stored in read-only memory.
    HandOver no_total(3);
    no_total.Poke(0x2F9C9C, 0x2F0000);
    no_total.ExpectDeclined(0x466E2C);
}

}  // namespace
