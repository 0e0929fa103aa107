/*
 * Runs animation routines one at a time by guest address against seeded memory and registers, then
 * checks what they wrote and the address in r15 where execution goes on. The routines read their
 * constants from guest addresses, so a test must place those before calling Run. A Run that
 * returns true did the work and counts as a call; one that returns false counts as a fallback here
 * and leaves guest memory to the title's code. The skeleton tests share one block at kSkeleton,
 * and the archive lookup and the mesh packet copy are checked the same way.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "typed_routine_fixture.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kSkeleton = kData + 0x100;

class TypedAnimation : public TypedBlocks {
protected:
};

TEST_F(TypedAnimation, MorphBoundaryStepsTheWeightAndPicksTheSiteContinuation) {
    // The weight step is scaled by the rate: 1.0 - 0.25 x (2.0 x 0.5) = 0.75 on the first run,
    // then 0.75 - 0.25 x (1.0 x 0.5) = 0.625 when Run is given rate 1.0.
    SetFloat(0x2BB348, 0.5f);
    SetFloat(0x2BB338, 0.0f);
    SetFloat(0x2BB438, 0.5f);
    SetFloat(0x2BB430, 0.0f);
    SetFloat(kSkeleton + 0x34, 1.0f);
    SetFloat(kSkeleton + 0x38, 0.25f);
    state.r[4] = kSkeleton;
    state.r[5] = kSkeleton + 0x30;
    ASSERT_TRUE(Run(0x2BB29C, nullptr));
    EXPECT_EQ(Float(kSkeleton + 0x34), 0.75f);
    EXPECT_EQ(S(0), 0.75f);
    EXPECT_EQ(state.r[15], 0x2BB2F4u);
    ASSERT_TRUE(Run(0x2BB29C, nullptr, 1.0f));  // half the step at 60 steps a second
    EXPECT_EQ(Float(kSkeleton + 0x34), 0.625f);

    // 0.1 is less than one step of 0.25, so the weight stops at 0 instead of going negative.
    SetFloat(kSkeleton + 0x34, 0.1f);
    ASSERT_TRUE(Run(0x2BB3B4, nullptr));
    EXPECT_EQ(Float(kSkeleton + 0x34), 0.0f);
    EXPECT_EQ(state.r[15], 0x2BB404u);
    EXPECT_EQ(GetTavroTypedGameplayStats().animation_calls, 3u);
}

class TypedSkelAnimeUpdate : public TypedAnimation {
protected:
    // The register values are markers: the tests find 0xAAAA, 0x5555 and 0x1616 again in registers
    // or stack slots, which shows where the routine moved or saved them.
    void SetUp() override {
        TypedAnimation::SetUp();
        for (std::uint32_t at : {0x36B800u, 0x36B808u, 0x48539Cu, 0x4853A4u, 0x4853A8u, 0x4853ACu, 0x36B804u}) {
            SetFloat(at, 0.5f);
        }
        SetFloat(0x36B80C, 0.0f);  // zero
        SetFloat(kSkeleton + 0x3C, 5.0f);
        SetFloat(kSkeleton + 0x40, 1.0f);
        SetFloat(kSkeleton + 0x48, 19.0f);
        SetFloat(kSkeleton + 0x4C, 20.0f);
        state.r[0] = kSkeleton;
        state.r[1] = 0xAAAA;
        state.r[5] = 0x5555;
        state.vfp[16] = 0x1616;
    }
};

TEST_F(TypedSkelAnimeUpdate, LoopAdvancesTheFrameAndBuildsTheTailFrame) {
    SetByte(kSkeleton + 0x71, 4);
    ASSERT_TRUE(Run(0x36B4EC, nullptr));
    EXPECT_EQ(Float(kSkeleton + 0x3C), 6.0f);  // 0.5 x 2.0 per step
    EXPECT_EQ(state.r[15], 0x36B86Cu);
    EXPECT_EQ(state.r[0], 0xAAAAu);
    EXPECT_EQ(state.r[1], kSkeleton + 0x30);
    EXPECT_EQ(state.r[4], kSkeleton);
    EXPECT_EQ(state.r[5], 0u);
    EXPECT_EQ(state.r[6], 1u);
    // Execution goes on at 0x36B86C with a 40-byte frame still open, so the saved s16, r5 and link
    // have to sit in exactly these slots.
    EXPECT_EQ(state.r[13], kStackTop - 40);
    EXPECT_EQ(Word(kStackTop - 32), 0x1616u);
    EXPECT_EQ(Word(kStackTop - 12), 0x5555u);
    EXPECT_EQ(Word(kStackTop - 4), 0x00123456u);
    EXPECT_EQ(GetTavroTypedGameplayStats().animation_calls, 1u);
}

TEST_F(TypedSkelAnimeUpdate, TaperedMorphBuildsTheShorterFrameWithTheRatio) {
    const std::uint32_t table = kData + 0x2000;
    SetWord(0x2CFCDC, table);
    SetFloat(0x2CFCD8, 0.25f);
    SetFloat(table + 0, 0.25f);  // sine of row 0; cosine and deltas stay 0
    // Kind 8 also steps the morph weight and opens a 32-byte frame instead of the 40 bytes of kind
    // 4. The slot at -12 holds r4 here, where the kind 4 frame keeps r5.
    SetByte(kSkeleton + 0x71, 8);
    SetFloat(kSkeleton + 0x34, 1.0f);
    SetFloat(kSkeleton + 0x38, 0.25f);
    state.r[4] = 0x4444;
    ASSERT_TRUE(Run(0x36B4EC, nullptr));
    EXPECT_EQ(Float(kSkeleton + 0x34), 0.75f);  // 1.0 - 0.25 x (2.0 x 0.5)
    EXPECT_EQ(state.r[15], 0x485350u);
    EXPECT_EQ(state.r[4], kSkeleton);
    EXPECT_EQ(state.r[5], 0x5555u);
    EXPECT_EQ(state.r[13], kStackTop - 32);
    EXPECT_EQ(Word(kStackTop - 28), 0x1616u);
    EXPECT_EQ(Word(kStackTop - 12), 0x4444u);
    EXPECT_EQ(Word(kStackTop - 8), 0x5555u);
    EXPECT_EQ(Word(kStackTop - 4), 0x00123456u);
    EXPECT_EQ(Word(kStackTop - 32), 0u);  // below the pushed words: untouched
    EXPECT_EQ(S(17), 1.0f);                // equal sines: ratio 1
    EXPECT_EQ(S(18), 0.5f);
}

TEST_F(TypedSkelAnimeUpdate, UnknownKindReturnsAndReadOnlySkeletonWritesNothing) {
    // Kind 0 selects no update, yet the run succeeds: it returns to the link address with the old
    // r1 in r0 and the stack pointer back at the top.
    SetByte(kSkeleton + 0x71, 0);
    ASSERT_TRUE(Run(0x36B4EC, nullptr));
    EXPECT_EQ(state.r[0], 0xAAAAu);
    EXPECT_EQ(state.r[15], 0x00123456u);
    EXPECT_EQ(state.r[13], kStackTop);

    const std::uint32_t skeleton = kReadOnly + 0x100;
    SetFloat(skeleton + 0x3C, 5.0f);
    SetFloat(skeleton + 0x40, 1.0f);
    SetFloat(skeleton + 0x4C, 20.0f);
    SetByte(skeleton + 0x71, 4);
    state.r[0] = skeleton;
    const GuestState before = state;
    EXPECT_FALSE(Run(0x36B4EC, nullptr));
    EXPECT_EQ(Float(skeleton + 0x3C), 5.0f);
    EXPECT_EQ(state.r[13], before.r[13]);
    // Zero means the link was not pushed, so the refused write was noticed before the first store.
    EXPECT_EQ(Word(kStackTop - 4), 0u);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    EXPECT_EQ(s.retained_aot_fallbacks, 1u);
    EXPECT_EQ(s.write_failures, 1u);
}

TEST_F(TypedAnimation, SetUpdateAndFrameCrossing) {
    SetByte(kSkeleton + 0x70, 2);
    state.r[0] = kSkeleton;
    ASSERT_TRUE(Run(0x320D28, nullptr));
    EXPECT_EQ(Byte(kSkeleton + 0x71), 6u);

    SetFloat(kSkeleton + 0x3C, 5.0f);
    SetFloat(kSkeleton + 0x40, 1.0f);
    SetFloat(kSkeleton + 0x4C, 20.0f);
    SetFloat(0x36E66C, 0.0f);
    // The skeleton stands at frame 5.0: asking about 5.0 answers 1, asking about 6.0 answers 0.
    // The answer replaces r0, which is why the skeleton pointer is loaded again in between.
    state.vfp[0] = std::bit_cast<std::uint32_t>(5.0f);
    state.vfp[1] = std::bit_cast<std::uint32_t>(1.0f);
    ASSERT_TRUE(Run(0x36E5E0, nullptr));
    EXPECT_EQ(state.r[0], 1u);
    state.r[0] = kSkeleton;
    state.vfp[0] = std::bit_cast<std::uint32_t>(6.0f);
    ASSERT_TRUE(Run(0x36E5E0, nullptr));
    EXPECT_EQ(state.r[0], 0u);
    SetFloat(0x373788, 0.5f);  // the rule needs a zero constant: the title's code runs
    state.r[0] = kSkeleton;
    EXPECT_FALSE(Run(0x3736FC, nullptr));
    EXPECT_EQ(GetTavroTypedGameplayStats().retained_aot_fallbacks, 1u);
}

TEST_F(TypedAnimation, CsabLookupAndFrameCount) {
    const std::uint32_t archive = kData + 0x400;
    SetWord(archive + 0x20, 0);
    SetWord(archive + 0x0C, kData + 0x500);
    // Index 1 is below the count of 2, so the lookup reads the table at 0x600 + 4 x 1 and gets
    // 0x700. The frame count follows the chain from there: 0x700 points to 0x800, the offset 0x20
    // at 0x814 leads to 0x820, and the halfword 0x10 further on is 42.
    SetWord(kData + 0x500, 2);
    SetWord(archive + 0x50, kData + 0x600);
    SetWord(kData + 0x604, kData + 0x700);
    SetWord(kData + 0x700, kData + 0x800);
    SetWord(kData + 0x814, 0x20);
    SetHalf(kData + 0x830, 42);
    state.r[0] = archive;
    state.r[1] = 1;
    ASSERT_TRUE(Run(0x34807C, nullptr));
    EXPECT_EQ(state.r[0], kData + 0x700);

    // The frame count routine takes an owner whose word at +4 is the archive; r1 still holds index
    // 1.
    SetWord(kData + 0x304, archive);
    state.r[0] = kData + 0x300;
    ASSERT_TRUE(Run(0x3FE340, nullptr));
    EXPECT_EQ(state.r[0], 42u);
    state.r[0] = kData + 0x300;
    state.r[1] = 2;  // past the count: no csab, -1 frames
    ASSERT_TRUE(Run(0x3FE340, nullptr));
    EXPECT_EQ(state.r[0], 0xFFFFFFFFu);
    SetWord(archive + 0x20, static_cast<std::uint32_t>(-1));
    state.r[0] = archive;
    ASSERT_TRUE(Run(0x34807C, nullptr));
    EXPECT_EQ(state.r[0], 0u);
}

TEST_F(TypedBlocks, MeshPacketIsCopiedToTheCommandCursor) {
    const std::uint32_t packet = kData + 0x900;
    const std::uint32_t source = kData + 0xA00;
    const std::uint32_t cursor = kData + 0xB00;
    SetWord(packet + 0x10, 16);
    SetWord(packet + 0x14, 1);
    SetWord(packet + 0x0C, source);
    for (std::uint32_t i = 0; i < 4; ++i) {
        SetWord(source + 4 * i, 0xA0 + i);
    }
    // The global at 0x54CC4C holds the write cursor. It must move by exactly the 16 bytes copied,
    // and the old and new positions come back in r2 and r0.
    SetWord(0x54CC4C, cursor);
    state.r[0] = packet;
    ASSERT_TRUE(Run(0x466E2C, nullptr));
    EXPECT_EQ(Word(cursor), 0xA0u);
    EXPECT_EQ(Word(cursor + 12), 0xA3u);
    EXPECT_EQ(Word(0x54CC4C), cursor + 16);
    EXPECT_EQ(state.r[0], cursor + 16);
    EXPECT_EQ(state.r[1], 0x54CC4Cu);
    EXPECT_EQ(state.r[2], cursor);
    EXPECT_EQ(state.r[15], 0x00123456u);

    SetWord(packet + 0x10, 12);  // not whole commands
    state.r[0] = packet;
    EXPECT_FALSE(Run(0x466E2C, nullptr));
    SetWord(packet + 0x10, 16);
    SetWord(0x54CC4C, kReadOnly);
    EXPECT_FALSE(Run(0x466E2C, nullptr));
    EXPECT_EQ(Word(0x54CC4C), kReadOnly);
    const TavroTypedGameplayStats s = GetTavroTypedGameplayStats();
    // Both refusals are fallbacks, but a bad size is no write failure, so the two counters differ.
    EXPECT_EQ(s.renderer_calls, 1u);
    EXPECT_EQ(s.write_failures, 1u);
    EXPECT_EQ(s.retained_aot_fallbacks, 2u);
}

}  // namespace
}  // namespace TavroNativeGame
