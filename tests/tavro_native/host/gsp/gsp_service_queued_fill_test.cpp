// Memory fills through the GSP service with the submission queue as the front end's sink: the
// interrupts the service raises on the CPU path are the ones the queue's deferred fills carry.

#include <gtest/gtest.h>

#include <memory>

#include "tavro_native/host/gsp/gsp_service_test_support.h"
#include "tavro_native/pica/queue/tavro_native_pica_submission_queue.h"

namespace host_test {
namespace {

using TavroNativeGame::TavroNativePicaSubmissionQueue;

constexpr std::uint32_t kPhysical = 0x20000000;

class QueuedFillFixture : public GspFixture {
protected:
    // Runs one fill command on a fresh service whose queue defers GPU work or not; returns the ring.
    std::vector<std::uint8_t> RunFill(bool defer, const TavroGspCommandPacket& command) {
        StartGsp(DefaultConfig());
        RegisterAndMap();
        queue = std::make_unique<TavroNativePicaSubmissionQueue>(
            TavroNativeGame::TavroPicaPhysicalMemoryView(Memory(), {{kPhysical, kDataBase, kDataSize}}), defer);
        frontend.SetPacketSink(queue.get());
        QueueCommands(0, {command});
        EXPECT_TRUE(IsServed(Trigger())) << report;
        return Ring();
    }
    // The interrupts the queue's fills carry, in completion order.
    std::vector<std::uint8_t> QueuedInterrupts() const {
        std::vector<std::uint8_t> ids;
        for (const auto& fill : queue->PendingMemoryFills()) {
            if (fill.interrupt) ids.push_back(static_cast<std::uint8_t>(*fill.interrupt));
        }
        return ids;
    }

    std::unique_ptr<TavroNativePicaSubmissionQueue> queue;
};

TEST_F(QueuedFillFixture, DeferredFillsCarryTheInterruptsOfTheCpuPath) {
    constexpr std::uint32_t a = kDataBase + 0x100;
    constexpr std::uint32_t b = kDataBase + 0x200;
    struct Case {
        const char* name;
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t controls;  // buffer 0 low half, buffer 1 high half
        std::vector<std::uint8_t> interrupts;
    };
    // A second buffer with a start address but control bit 0 clear makes the first fill "not single",
    // so neither path raises anything for that command.
    const std::vector<Case> cases = {
        {"buffer 0 only", a, 0, 0x00000201, {0}},
        {"buffer 1 only", 0, b, 0x02010000, {1}},
        {"both", a, b, 0x02010201, {0}},
        {"buffer 1 given but disabled", a, b, 0x02000201, {}},
        {"buffer 0 given but disabled", a, b, 0x02010200, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TavroGspCommandPacket command =
            Packet({2, c.first, 0x11223344, c.first + 8, c.second, 0x55667788, c.second + 8, c.controls});
        EXPECT_EQ(RunFill(false, command), c.interrupts) << "CPU path";
        EXPECT_TRUE(queue->PendingMemoryFills().empty());

        EXPECT_TRUE(RunFill(true, command).empty()) << "deferred: the completions raise them";
        EXPECT_EQ(QueuedInterrupts(), c.interrupts);
        // The service fills on the CPU either way.
        EXPECT_EQ(ReadWord(a + 4), (c.controls & 1u) != 0 ? 0x11223344u : 0u);
        EXPECT_EQ(ReadWord(b + 4), (c.controls & 0x10000u) != 0 ? 0x55667788u : 0u);
    }
}

}  // namespace
}  // namespace host_test
