/*
 * Runs native replacements for guest routines that append command blocks to a list, and checks the
 * exact words they write. Each guest struct fills in the constants, list, source data and
 * registers that one routine reads; the test then calls ExpectHandled or ExpectDeclined with the
 * routine's guest address. The list keeps its write cursor at offset 8, and a handled call moves
 * it past the new block. In the blocks a parameter comes before its header, further parameters
 * follow, and a zero word pads an odd total.
 */
#include <gtest/gtest.h>

#include "routine_test_support.h"

namespace {

using tavro_test::kRamBase;
using tavro_test::RoutineGuest;

constexpr std::uint32_t kList = kRamBase + 0x100;
constexpr std::uint32_t kCursor = kRamBase + 0x1000;
constexpr std::uint32_t kParameters = kRamBase + 0x400;

// Sets up a call with the list in r0, the register number in r1, the signed parameter count in r2
// and the consecutive flag in r3. The mask and the parameter pointer are passed on the stack.
struct OneCommand : RoutineGuest {
    OneCommand(std::int32_t count, std::uint32_t parameters = kParameters) {
        // The routine adds this word to the count shifted left by 20. For a count of 3, 0x00300000
        // + 0xFFF00000 wraps to 0x00200000, which is 2 in the count field.
        Poke(0x307C7C, 0xFFF00000);  // count field = parameters - 1
        Poke(kList + 8, kCursor);
        PokeWords(kParameters, {0xA0, 0xA1, 0xA2, 0xA3});
        Poke(state.r[13], 0xF);
        Poke(state.r[13] + 4, parameters);
        state.r[0] = kList;
        state.r[1] = 0x1C0;
        state.r[2] = static_cast<std::uint32_t>(count);
        state.r[3] = 0;
    }
};

// The header combines the register number, the mask shifted by 16, the count field shifted by 20
// and the consecutive flag in bit 31. Two parameters and a header make three words, so a zero
// brings the block to 16 bytes; three parameters and a header already make 16.
TEST(WriteOneCommandTest, BlockSizeFollowsTheParameterCount) {
    struct Case {
        std::int32_t count;
        std::uint32_t consecutive;
        std::vector<std::uint32_t> words;
    };
    const std::vector<Case> cases = {
        {1, 0, {0xA0, 0x000F01C0}},
        {2, 1, {0xA0, 0x801F01C0, 0xA1, 0}},
        {3, 0, {0xA0, 0x002F01C0, 0xA1, 0xA2}},
        {4, 0, {0xA0, 0x003F01C0, 0xA1, 0xA2, 0xA3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        OneCommand guest(c.count);
        guest.state.r[3] = c.consecutive;
        const std::uint32_t size = static_cast<std::uint32_t>(4 * c.words.size());
        // A marker right behind the block shows that the routine writes no more than the padded
        // size.
        guest.Poke(kCursor + size, 0xDDDDDDDD);
        guest.ExpectHandled(0x307BD8, size);
        EXPECT_EQ(guest.PeekWords(kCursor, c.words.size()), c.words);
        EXPECT_EQ(guest.Peek(kCursor + size), 0xDDDDDDDDu);
        EXPECT_EQ(guest.Peek(kList + 8), kCursor + size);
    }
}

TEST(WriteOneCommandTest, TitleConstantJoinsTheCountField) {
    OneCommand guest(1);
    // Changing the constant in guest memory must change the header, so the routine has to read it
    // there. With zero the field becomes 1 << 20, giving 0x001F01C0.
    guest.Poke(0x307C7C, 0);  // the count field is then N itself
    guest.ExpectHandled(0x307BD8, 8);
    EXPECT_EQ(guest.Peek(kCursor + 4), 0x001F01C0u);
}

TEST(WriteOneCommandTest, NoParametersReturnsAtOnce) {
    // The count is signed, so -1 counts as no parameters and not as a huge number. The fingerprint
    // covers the cursor too, which must not move.
    for (std::int32_t count : {0, -1}) {
        OneCommand guest(count);
        const std::uint64_t content = guest.memory.ContentFingerprint();
        guest.ExpectHandled(0x307BD8, 0);
        EXPECT_EQ(guest.memory.ContentFingerprint(), content);
    }
}

TEST(WriteOneCommandTest, Declines) {
    // Parameters overlapping the block at the cursor.
    OneCommand overlap(2, kCursor + 8);
    overlap.ExpectDeclined(0x307BD8);
    // Cursor in read-only memory.
    OneCommand read_only(1);
    read_only.Poke(kList + 8, 0x2F1000);
    read_only.ExpectDeclined(0x307BD8);
    // Parameter range running past the address space.
    OneCommand wrapping(4, 0xFFFFFFF8);
    wrapping.ExpectDeclined(0x307BD8);
    // Unmapped stack.
    OneCommand no_stack(1);
    // The stack pointer moves after the constructor has stored the stack arguments, so the routine
    // looks for them at an unmapped address.
    no_stack.state.r[13] = 0x100;
    no_stack.ExpectDeclined(0x307BD8);
}

// Sets up a call with the list in r0, a start index in r1, the number of four-word vectors in r2
// and their source in r3. The two poked words are the headers the routine reads from guest memory.
struct Uniforms : RoutineGuest {
    explicit Uniforms(std::int32_t count, std::uint32_t source = kParameters) {
        Poke(0x307D84, 0x000F02C0);
        Poke(0x307D88, 0x000F02C1);
        Poke(kList + 8, kCursor);
        PokeWords(kParameters, {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23});
        state.r[0] = kList;
        state.r[1] = 5;
        state.r[2] = static_cast<std::uint32_t>(count);
        state.r[3] = source;
    }
};

TEST(WriteFloatUniformsTest, TwoVectorsMakeFortyEightBytes) {
    Uniforms guest(2);
    guest.ExpectHandled(0x307C94, 48);
    // The first pair carries the start index with bit 31 set. The vectors follow in order, each
    // with its four words reversed, and the second header splits the first vector after one word.
    // Its count field is 4 * 2 - 1 = 7. That makes 11 words, so one zero completes the 48 bytes.
    const std::vector<std::uint32_t> expected = {0x80000005, 0x000F02C0, 0x13, 0x007F02C1, 0x12, 0x11,
                                                 0x10,       0x23,       0x22, 0x21,       0x20, 0};
    EXPECT_EQ(guest.PeekWords(kCursor, 12), expected);
    EXPECT_EQ(guest.Peek(kList + 8), kCursor + 48);
}

TEST(WriteFloatUniformsTest, OneVectorAndDeclines) {
    Uniforms one(1);
    one.ExpectHandled(0x307C94, 32);
    EXPECT_EQ(one.PeekWords(kCursor, 8),
              (std::vector<std::uint32_t>{0x80000005, 0x000F02C0, 0x13, 0x003F02C1, 0x12, 0x11, 0x10, 0}));
    Uniforms none(0);
    none.ExpectHandled(0x307C94, 0);
    // Two vectors span 32 bytes from cursor - 16, so the second one lies where the block would be
    // written.
    Uniforms overlap(2, kCursor - 16);
    overlap.ExpectDeclined(0x307C94);
    Uniforms unmapped(2, 0x100000);
    unmapped.ExpectDeclined(0x307C94);
}

// Builds a state record whose first word points to the list. The mode is a halfword at offset 12,
// stored low byte first, and the small fields follow as single bytes.
struct StateCommand : RoutineGuest {
    StateCommand(std::uint16_t mode, std::uint8_t m, std::uint8_t s, std::uint8_t a, std::uint8_t d, std::uint8_t w) {
        constexpr std::uint32_t record = kRamBase + 0x200;
        Poke(record, kList);
        Poke(kList + 8, kCursor);
        PokeByte(record + 12, static_cast<std::uint8_t>(mode));
        PokeByte(record + 13, static_cast<std::uint8_t>(mode >> 8));
        PokeByte(record + 14, static_cast<std::uint8_t>(0xA0 | m));  // only the low four bits count
        PokeByte(record + 16, s);
        PokeByte(record + 17, a);
        PokeByte(record + 18, d);
        PokeByte(record + 19, w);
        state.r[0] = record;
        // All condition flags start clear and the low mode bits are set, so the test can tell
        // flags the routine produced from bits it must keep.
        state.cpsr = 0x0000001F;
    }
};

TEST(DepthStateCommandTest, RegisterValuesAndFlags) {
    struct Case {
        std::uint16_t mode;
        std::uint8_t m, s, a, d, w;
        std::array<std::uint32_t, 4> values;
        std::uint32_t r3;
        std::uint32_t flags;
    };
    // With s zero, the expected flags are those of comparing the mode with 0x6030: equal gives
    // 0x60000000 (Z and C), 0x6051 gives 0x20000000 (C) and 0x6000 gives 0x80000000 (N). In the
    // rows where s is 3 the mode is equal, yet only C is set.
    const std::vector<Case> cases = {
        {0x6030, 0xF, 0, 0, 0, 0, {0, 15, 0, 0}, 15, 0x60000000},
        {0x6030, 0xF, 3, 0, 1, 1, {15, 15, 2, 2}, 3, 0x20000000},
        {0x6030, 0, 3, 1, 1, 1, {0, 0, 2, 2}, 0, 0x20000000},
        {0x6030, 0, 0, 0, 1, 0, {0, 0, 0, 0}, 0, 0x60000000},
        {0x6030, 2, 0, 0, 1, 0, {15, 15, 2, 0}, 15, 0x60000000},
        {0x6051, 2, 0, 0, 1, 0, {15, 15, 2, 0}, 0, 0x20000000},
        {0x6000, 2, 0, 0, 1, 0, {15, 15, 0, 0}, 0, 0x80000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " m=" << int(c.m) << " s=" << int(c.s));
        StateCommand guest(c.mode, c.m, c.s, c.a, c.d, c.w);
        guest.ExpectHandled(0x313D6C, 24);
        // The first value precedes the header. Its count field of 3 covers the other three values,
        // and the sixth word is padding.
        EXPECT_EQ(guest.PeekWords(kCursor, 6),
                  (std::vector<std::uint32_t>{c.values[0], 0x803F0112, c.values[1], c.values[2], c.values[3], 0}));
        EXPECT_EQ(guest.Peek(kList + 8), kCursor + 24);
        // The registers left behind are part of the result: r0 ends as the list rather than the
        // record, and r1 as the advanced cursor.
        EXPECT_EQ(guest.state.r[0], kList);
        EXPECT_EQ(guest.state.r[1], kCursor + 24);
        EXPECT_EQ(guest.state.r[2], 0x6030u);
        EXPECT_EQ(guest.state.r[3], c.r3);
        EXPECT_EQ(guest.state.r[12], 0u);
        EXPECT_EQ(guest.state.cpsr, c.flags | 0x1F);
    }
}

TEST(DepthStateCommandTest, DeclinesCursorNearTheTopAndReadOnlyLists) {
    StateCommand top(0x6030, 1, 0, 0, 0, 0);
    // The cursor is 20 bytes below the top of the address space, so a 24-byte block would wrap
    // round to address zero.
    top.Poke(kList + 8, 0xFFFFFFEC);
    top.ExpectDeclined(0x313D6C);
    StateCommand read_only(0x6030, 1, 0, 0, 0, 0);
    read_only.Poke(kList + 8, 0x2F2000);
    read_only.ExpectDeclined(0x313D6C);
}

}  // namespace

namespace {

TEST(ManualRoutineDispatchTest, CompiledFunctionDispatchRunsTheRoutineFirst) {
    OneCommand guest(1);
    tavro::recomp::a32::ExecutionResult result;
    // With compiled code switched off, only the routine can have produced a branch result.
    ASSERT_TRUE(TavroNativeGame::ExecuteTavroCompiledFunction(0x307BD8, guest.state, guest.memory, &result, 100,
                                                              nullptr, nullptr, nullptr, nullptr, 0, false, true,
                                                              false, 0));
    // The branch result names the function's own address, so the kind, the moved cursor and the
    // call counter together show that the routine did the work.
    EXPECT_EQ(result.kind, tavro::recomp::a32::kExitBranch);
    EXPECT_EQ(result.detail, 0x307BD8u);
    EXPECT_EQ(guest.Peek(kList + 8), kCursor + 8);
    EXPECT_EQ(RoutineGuest::Counters().calls, 1u);
    // Not allowed: the routine is not consulted.
    ASSERT_TRUE(TavroNativeGame::ExecuteTavroCompiledFunction(0x307BD8, guest.state, guest.memory, &result, 100,
                                                              nullptr, nullptr, nullptr, nullptr, 0, false, false,
                                                              false, 0));
    // The call still returns true here, so a caller has to look at the result kind to learn that
    // nothing was executed.
    EXPECT_EQ(result.kind, tavro::recomp::a32::kExitUnsupported);
    EXPECT_EQ(RoutineGuest::Counters().calls, 1u);
}

}  // namespace
