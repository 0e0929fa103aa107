/*
 * Checks that guest writes take bytes away from the copies that own them, using real guest memory
 * mapped at two aliases in place of the fake guest. A test queues copies, writes through the
 * memory and then reads the remaining ownership from the queue; the write itself triggers the
 * update through the observer set in SetUp.
 */
#include <gtest/gtest.h>

#include "queue_test_fixture.h"
#include "tavro_native/guest/memory/native_a32_memory.h"

namespace {

using namespace tavro_queue_test;

constexpr std::uint32_t kOther = 0x60000000;  // guest memory no region of the view covers

// The ledger as the session wires it: the memory's observer copies every write to the other alias
// and then tells the queue.
class QueueGuestMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(memory.MapRegion({"linear_heap", kLinear, kSize, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"alias", kAlias, kSize, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"other", kOther, 0x1000, true, false, {}}, nullptr));
        queue = std::make_unique<TavroNativePicaSubmissionQueue>(TavroPicaPhysicalMemoryView(memory, regions), true);
        memory.SetWriteObserver([this](std::uint32_t address, std::uint64_t size) {
            synchronizer.SynchronizeGuestWrite(memory, address, size);
            queue->NotifyGuestWrite(address, size);
        });
        queue->BindGuestWriteObservation(
            [this](std::uint32_t address, std::uint64_t size) { return memory.ObserveWrites(address, size); });
        // Observed by hand, since no region of the view leads to this range and the last test
        // needs its write reported.
        ASSERT_TRUE(memory.ObserveWrites(kOther, 0x1000));
        // This draw makes kPhysical + 0x8000 a known colour target, the source Copy reads from.
        ASSERT_TRUE(queue->SubmitDrawPacket(*MakeDraw({}), nullptr));
    }
    void Copy(std::uint32_t output, std::uint32_t bytes) {
        bool deferred = false;
        std::string error;
        ASSERT_TRUE(queue->SubmitDisplayTransfer({kLinear + 0x8000, output, 0, 0, 0, bytes}, &deferred, &error,
                                                 nullptr))
            << error;
        ASSERT_TRUE(deferred);
    }
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> Live() const {
        std::vector<Fast::Renderer3ds::PicaTextureCopyReference> out;
        queue->CollectLiveCopyReferences(out);
        return out;
    }

    // The regions and memory must be declared above synchronizer, which is built from them; queue
    // comes last and is therefore destroyed first.
    std::vector<TavroPicaPhysicalMemoryRegion> regions{{kPhysical, kLinear, kSize}, {kPhysical, kAlias, kSize}};
    NativeA32Memory memory;
    TavroPicaPhysicalMemoryView synchronizer{memory, regions};
    std::unique_ptr<TavroNativePicaSubmissionQueue> queue;
};

TEST_F(QueueGuestMemoryTest, WritesThroughEitherAliasSplitAndRemoveOwnedSpans) {
    Copy(kLinear + 0x1000, 0x100);
    // Four bytes at offset 0x80 cut the 0x100-byte span: 0x80 bytes stay in front and 0x100 - 0x84
    // = 0x7C behind.
    ASSERT_TRUE(memory.Write32(kAlias + 0x1080, 0xDEADBEEF));
    auto live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].physical_address, kPhysical + 0x1000);
    EXPECT_EQ(live[0].byte_count, 0x80u);
    EXPECT_EQ(live[1].physical_address, kPhysical + 0x1084);
    EXPECT_EQ(live[1].byte_count, 0x7Cu);
    std::uint32_t mirrored = 0;
    ASSERT_TRUE(memory.ReadBytes(kLinear + 0x1080, std::span(reinterpret_cast<std::uint8_t*>(&mirrored), 4)));
    EXPECT_EQ(mirrored, 0xDEADBEEFu);

    const std::vector<std::uint8_t> fill(0x100, 7);
    ASSERT_TRUE(memory.WriteBytes(kLinear + 0x1000, fill));
    EXPECT_TRUE(Live().empty());
}

TEST_F(QueueGuestMemoryTest, AWriteNoRegionHoldsDropsTheWholeLedger) {
    Copy(kLinear + 0x1000, 0x40);
    Copy(kLinear + 0x2000, 0x40);
    ASSERT_EQ(Live().size(), 2u);
    // The address has no physical counterpart in the view, so it can't be matched to a span, and
    // both copies lose their ownership.
    ASSERT_TRUE(memory.Write8(kOther + 4, 1));
    EXPECT_TRUE(Live().empty());
}

}  // namespace
