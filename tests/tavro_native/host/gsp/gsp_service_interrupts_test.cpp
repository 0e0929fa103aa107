#include <gtest/gtest.h>

#include "tavro_native/host/gsp/gsp_service_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::NativeA32CtrVBlankDelivery;

constexpr std::uint32_t kWaiter = kCodeBase + 0x100;
constexpr std::uint32_t kHandleArray = kDataBase + 0x100;

class InterruptFixture : public GspFixture {
protected:
    void SetUp() override {
        GspFixture::SetUp();
        RegisterAndMap();
    }

    // Top-screen update block: description `index` = {slot, left, right, stride, format, shown, 0}.
    void PostTopUpdate(std::uint8_t index, std::uint32_t slot, std::uint32_t format, std::uint32_t shown) {
        WriteWords(kGspBlock + 0x204 + index * 28, {slot, 0x18000000, 0x18046500, 0x2D0, format, shown, 0});
        SetByte(0x200, index);
        SetByte(0x201, 1);
    }
};

TEST_F(InterruptFixture, RingPositionWrapsAndTheEventIsSignalled) {
    SetByte(0, 50);
    SetByte(1, 3);
    ASSERT_TRUE(host->QueueGspInterrupt(Memory(), 6));
    EXPECT_EQ(Byte(0x0C + 1), 6);  // (50 + 3) mod 52
    EXPECT_EQ(Byte(1), 4);
    EXPECT_EQ(EventCount(), 1);
}

TEST_F(InterruptFixture, FullRingDropsWithoutSignalling) {
    struct Case {
        std::uint8_t id;
        std::uint8_t count;
        std::uint32_t counter_offset;  // 0: the overflow byte is set instead
    };
    for (const Case& c : {Case{6, 52, 0}, Case{4, 60, 0}, Case{2, 32, 4}, Case{3, 40, 8}}) {
        SCOPED_TRACE(static_cast<int>(c.id));
        SetByte(1, c.count);
        SetByte(2, 0);
        WriteWords(kGspBlock + 4, {7, 9});
        ASSERT_TRUE(host->QueueGspInterrupt(Memory(), c.id));
        EXPECT_EQ(Byte(1), c.count);
        EXPECT_EQ(Byte(2), c.counter_offset == 0 ? 1 : 0);
        EXPECT_EQ(ReadWord(kGspBlock + 4), c.counter_offset == 4 ? 8u : 7u);
        EXPECT_EQ(ReadWord(kGspBlock + 8), c.counter_offset == 8 ? 10u : 9u);
        EXPECT_EQ(EventCount(), 0);
    }
    // 32 queued still leaves room for a completion.
    SetByte(1, 32);
    ASSERT_TRUE(host->QueueGspInterrupt(Memory(), 5));
    EXPECT_EQ(Byte(1), 33);
}

TEST_F(InterruptFixture, VBlanksQueueBothScreensUnlessTheTitleTurnedThemOff) {
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kDelivered);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{2, 3}));
    SetByte(1, 0);
    SetByte(3, 1);
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kDelivered);
    EXPECT_TRUE(Ring().empty());
    // Other interrupts still arrive.
    EXPECT_TRUE(host->SignalPicaInterrupt(Memory(), TavroPicaInterruptId::PPF));
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{4}));
    EXPECT_EQ(host->UndeliveredVBlankCount(), 0u);
}

TEST_F(InterruptFixture, FramebufferUpdateIsAppliedAtVBlank) {
    PostTopUpdate(1, 1, 2, 1);
    EXPECT_FALSE(host->TopFramebuffer().has_value());
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kDelivered);
    const auto top = host->TopFramebuffer();
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->second, 1u);
    EXPECT_EQ(top->first, (TavroNativeGame::NativeA32CtrFramebuffer{0x18000000, 0x18046500, 0x2D0, 2}));
    EXPECT_EQ(Byte(0x201), 0);
    EXPECT_FALSE(host->BottomFramebuffer().has_value());
}

TEST_F(InterruptFixture, InvalidFramebufferUpdateFailsTheVBlankAndStaysPending) {
    struct Case {
        const char* name;
        std::uint8_t index;
        std::uint32_t slot;
        std::uint32_t format;
    };
    for (const Case& c : {Case{"index 2", 2, 0, 0}, Case{"format 5", 0, 0, 5}, Case{"slot 2", 0, 2, 0}}) {
        SCOPED_TRACE(c.name);
        PostTopUpdate(c.index, c.slot, c.format, 0);
        EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kFailed);
        EXPECT_EQ(Byte(0x201), 1);
        EXPECT_FALSE(host->TopFramebuffer().has_value());
    }
}

TEST_F(GspFixture, VBlankBeforeTheQueueExistsIsCountedAndNotDelivered) {
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kNotDelivered);
    RegisterQueue();
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kNotDelivered);
    EXPECT_EQ(host->UndeliveredVBlankCount(), 2u);
    MapBlock();
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kDelivered);
    EXPECT_EQ(host->UndeliveredVBlankCount(), 2u);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{2, 3}));
    // Completions have no such allowance.
    EXPECT_TRUE(host->SignalPicaInterrupt(Memory(), TavroPicaInterruptId::P3D));
}

TEST_F(GspFixture, CompletionBeforeTheQueueExistsFails) {
    EXPECT_FALSE(host->SignalPicaInterrupt(Memory(), TavroPicaInterruptId::P3D));
    EXPECT_FALSE(host->QueueGspInterrupt(Memory(), 4));
}

TEST_F(GspFixture, RegisteredQueueThatCannotTakeTheVBlankFails) {
    RegisterQueue();
    MapBlock(1);  // read-only
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kFailed);
    EXPECT_EQ(host->UndeliveredVBlankCount(), 0u);
}

TEST_F(InterruptFixture, PicaInterruptIdsAboveDmaAreRefused) {
    EXPECT_FALSE(host->SignalPicaInterrupt(Memory(), static_cast<TavroPicaInterruptId>(7)));
    EXPECT_TRUE(Ring().empty());
    // A VBlank id raised as a completion applies its screen's update first.
    PostTopUpdate(0, 0, 1, 0);
    EXPECT_TRUE(host->SignalPicaInterrupt(Memory(), TavroPicaInterruptId::VBlankTop));
    ASSERT_TRUE(host->TopFramebuffer().has_value());
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{2}));
}

TEST_F(InterruptFixture, QueuedInterruptWakesAThreadWaitingOnTheEvent) {
    ASSERT_TRUE(Memory().Write32(kHandleArray, interrupt_event));
    Script(kCodeBase, {Sleep()});
    Script(kWaiter, {{0x25,
                      [](GuestState& s) {
                          s.r[0] = 0xFFFFFFFF;
                          s.r[1] = kHandleArray;
                          s.r[2] = 1;
                          s.r[3] = 0;
                          s.r[4] = 0xFFFFFFFF;
                      }},
                     Sleep()});
    const std::uint32_t waiter = AddThread(kWaiter, 0x20);
    RunUntilWait();
    ASSERT_EQ(process->ThreadStatus(waiter), kWaiting);
    EXPECT_EQ(host->SignalVBlank(Memory()), NativeA32CtrVBlankDelivery::kDelivered);
    EXPECT_EQ(process->ThreadStatus(waiter), kReady);
    EXPECT_EQ(EventCount(), 1);  // one-shot: acquired by the waiter, signalled again by the second VBlank
}

}  // namespace
}  // namespace host_test
