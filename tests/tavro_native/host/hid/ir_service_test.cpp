/*
 * Checks the input ring that WriteIrstSample keeps in shared memory, and the replies of the
 * session that hands that memory out. The fixture opens one session; GetHandles asks it for a
 * block and an event, MapBlock gives the block a guest address, and the tests then read ticks,
 * index and entries straight from guest memory with ReadValue and EntryAt. Order matters: a sample
 * written before its block is mapped leaves no trace in it.
 */
#include <gtest/gtest.h>

#include <array>

#include "tavro_native/host/service_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;

// The two addresses are 0x100000 apart, so blocks of 0x1000 bytes mapped at both cannot overlap.
constexpr std::uint32_t kBlockA = 0x10800000;
constexpr std::uint32_t kBlockB = 0x10900000;

class IrFixture : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        session = OpenSession("ir:rst");
    }

    // The handles request: {block, event}.
    std::array<std::uint32_t, 2> GetHandles() {
        EXPECT_EQ(Request(session, {0x00010000}).result.action, kHostActionContinue);
        EXPECT_EQ(Reply(0), 0x00010043u);
        EXPECT_EQ(Reply(1), 0u);
        EXPECT_EQ(Reply(2), 0x04000000u);
        return {Reply(3), Reply(4)};
    }

    struct Entry {
        std::uint32_t buttons, pressed, released;
        std::int16_t x, y;
    };
    Entry EntryAt(std::uint32_t block, std::uint32_t slot) {
        // Entries start 0x18 bytes in, past the ticks and the index, and take 16 bytes: three
        // words and two halfwords. Slot 2 of kBlockA is at 0x10800000 + 0x18 + 32 = 0x10800038.
        const std::uint32_t at = block + 0x18 + 16 * slot;
        return {ReadValue<std::uint32_t>(at), ReadValue<std::uint32_t>(at + 4), ReadValue<std::uint32_t>(at + 8),
                ReadValue<std::int16_t>(at + 12), ReadValue<std::int16_t>(at + 14)};
    }

    std::uint32_t session = 0;
};

TEST_F(IrFixture, RequestsReplyAndEveryHandlesRequestMakesANewBlockAndEvent) {
    const auto first = GetHandles();
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:ir:rst");
    EXPECT_EQ(LastEvent().detail, 0x00010000u);
    EXPECT_TRUE(host->IsHandleType(first[0], "shared_memory:ir:rst"));
    EXPECT_EQ(Object(first[0])->file_size, 0x1000u);
    EXPECT_TRUE(host->IsHandleType(first[1], "event:ir:rst"));
    const auto second = GetHandles();
    // Compares the objects behind the handles, since two different handles may name one object.
    EXPECT_NE(Object(second[0]), Object(first[0]));
    EXPECT_NE(Object(second[1]), Object(first[1]));

    ASSERT_EQ(Request(session, {0x00020080, 0xDEAD, 0xBEEF}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00020040u);
    EXPECT_EQ(Reply(1), 0u);
    EXPECT_EQ(LastEvent().detail, 0x00020080u);
    ASSERT_EQ(Request(session, {0x00030000}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00030040u);
    Refused(session, {0x00040000});
    EXPECT_EQ(LastEvent().detail, 0x00040000u);
}

TEST_F(IrFixture, SamplesGoOnlyIntoMappedBlocks) {
    EXPECT_TRUE(host->WriteIrstSample(Memory(), 1, 2, 3));  // no block yet
    const auto a = GetHandles();
    EXPECT_TRUE(host->WriteIrstSample(Memory(), 1, 2, 3));  // not mapped
    MapBlock(a[0], kBlockA);
    // The index is still 0, so the two samples above were dropped, not held back until the
    // mapping.
    EXPECT_EQ(ReadValue<std::uint32_t>(kBlockA + 0x10), 0u);

    // tick 0: the tick before is written as 1
    ASSERT_TRUE(host->WriteIrstSample(Memory(), -154, 154, 0x4000));
    EXPECT_EQ(ReadValue<std::uint64_t>(kBlockA), 0u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kBlockA + 8), 1u);
    EXPECT_EQ(ReadValue<std::uint32_t>(kBlockA + 0x10), 1u);
    Entry entry = EntryAt(kBlockA, 1);
    EXPECT_EQ(entry.buttons, 0x4000u);
    EXPECT_EQ(entry.pressed, 0x4000u);
    EXPECT_EQ(entry.released, 0u);
    EXPECT_EQ(entry.x, -154);
    EXPECT_EQ(entry.y, 154);

    host->AdvanceSystemTicks(1000);
    ASSERT_TRUE(host->WriteIrstSample(Memory(), 0, 0, 0x8000));
    EXPECT_EQ(ReadValue<std::uint64_t>(kBlockA), 1000u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kBlockA + 8), 999u);
    entry = EntryAt(kBlockA, 2);
    // The edges come from comparing with slot 1: 0x8000 & ~0x4000 is pressed, 0x4000 & ~0x8000 is
    // released.
    EXPECT_EQ(entry.pressed, 0x8000u);
    EXPECT_EQ(entry.released, 0x4000u);
    EXPECT_EQ(Object(a[1])->available_count, 0);  // the event is never signalled
}

TEST_F(IrFixture, OneSamplePerMappedHandle) {
    const auto a = GetHandles();
    MapBlock(a[0], kBlockA);
    host->CreateHandle(Object(a[0]));  // a second handle to the same block
    const auto b = GetHandles();
    MapBlock(b[0], kBlockB);
    ASSERT_TRUE(host->WriteIrstSample(Memory(), 5, 6, 0x1));
    // Block A has two handles and so takes two writes, into slots 1 and 2; block B has one handle
    // and stops at index 1.
    EXPECT_EQ(ReadValue<std::uint32_t>(kBlockA + 0x10), 2u);
    EXPECT_EQ(EntryAt(kBlockA, 2).pressed, 0u);  // the second write saw the first
    EXPECT_EQ(EntryAt(kBlockA, 2).buttons, 0x1u);
    EXPECT_EQ(ReadValue<std::uint32_t>(kBlockB + 0x10), 1u);
    EXPECT_EQ(EntryAt(kBlockB, 1).pressed, 0x1u);
}

TEST_F(IrFixture, SlotIsTakenModuloTheRingAndUnreadableBlocksFail) {
    const auto a = GetHandles();
    MapBlock(a[0], kBlockA);
    // The title's block says slot 9: the previous entry is slot 1 and the next slot is 2.
    std::array<std::uint8_t, 4> nine = {9, 0, 0, 0};
    ASSERT_TRUE(Memory().WriteHostBytes(kBlockA + 0x10, nine));
    std::array<std::uint8_t, 4> previous = {0x3, 0, 0, 0};
    ASSERT_TRUE(Memory().WriteHostBytes(kBlockA + 0x18 + 16, previous));
    ASSERT_TRUE(host->WriteIrstSample(Memory(), 0, 0, 0x1));
    // The stored index is the wrapped 2, not 10. Buttons go from 0x3 to 0x1, so bit 0x2 is
    // released and nothing is pressed.
    EXPECT_EQ(ReadValue<std::uint32_t>(kBlockA + 0x10), 2u);
    EXPECT_EQ(EntryAt(kBlockA, 2).released, 0x2u);
    EXPECT_EQ(EntryAt(kBlockA, 2).pressed, 0u);

    // Moves the block's recorded address to where nothing can be read. That is reported as a
    // failure, while a block with no mapping at all counted as success above.
    Object(a[0])->mapped_address = 0x30000000;
    EXPECT_FALSE(host->WriteIrstSample(Memory(), 0, 0, 0));
}

}  // namespace
}  // namespace host_test
