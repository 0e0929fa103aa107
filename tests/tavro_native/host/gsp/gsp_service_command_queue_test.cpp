#include <gtest/gtest.h>

#include <cstring>

#include "tavro_native/host/gsp/gsp_service_test_support.h"

namespace host_test {
namespace {

constexpr std::uint32_t kSource = kDataBase + 0x1000;
constexpr std::uint32_t kDestination = kDataBase + 0x2000;

class CommandQueueFixture : public GspFixture {
protected:
    void SetUp() override {
        GspFixture::SetUp();
        RegisterAndMap();
    }

    void StartRegistered(NativeA32CtrHostConfig config) {
        StartGsp(std::move(config));
        RegisterAndMap();
    }

    void FillSource(std::uint32_t size) {
        for (std::uint32_t i = 0; i < size; ++i) {
            ASSERT_TRUE(Memory().Write8(kSource + i, static_cast<std::uint8_t>(i + 1)));
        }
    }
    bool DestinationMatchesSource(std::uint32_t size) {
        std::vector<std::uint8_t> a(size), b(size);
        return Memory().ReadBytes(kSource, a) && Memory().ReadBytes(kDestination, b) && a == b;
    }
};

TEST_F(CommandQueueFixture, QueueWrapsFromTheLastEntryAndStopsAfterAStopCommand) {
    FillSource(0x10);
    // Entries 14, 0 and 1; the one in entry 0 carries the stop flag.
    QueueCommands(14, {Dma(kSource, kDestination, 4), Dma(kSource + 4, kDestination + 4, 4, true),
                       Dma(kSource + 8, kDestination + 8, 4)});
    Outcome outcome = Trigger();
    ASSERT_TRUE(IsServed(outcome)) << report;
    EXPECT_EQ(LastEvent().detail, 2u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:TriggerCmdReqQueue");
    EXPECT_EQ(Reply(0), 0x000C0040u);
    EXPECT_EQ(Reply(1), 0u);
    EXPECT_EQ(Header(), 0x00010101u);  // index 1, one pending, stopped
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{6, 6}));
    EXPECT_EQ(ReadWord(kDestination + 8), 0u);

    // Stopped: nothing runs until the title clears the flag.
    ASSERT_TRUE(IsServed(Trigger()));
    EXPECT_EQ(LastEvent().detail, 0u);
    EXPECT_EQ(Header(), 0x00010101u);
    SetHeader(0x00000101);
    ASSERT_TRUE(IsServed(Trigger()));
    EXPECT_EQ(LastEvent().detail, 1u);
    EXPECT_EQ(Header(), 0x00000002u);
    EXPECT_TRUE(DestinationMatchesSource(12));
}

TEST_F(CommandQueueFixture, HeaderOutsideTheQueueIsUnservedAndIdleHeadersAreWrittenBackUnchanged) {
    struct Case {
        std::uint32_t header;
        bool served;
    };
    for (const Case& c : {Case{0x0000010F, false}, Case{0x00001000, false}, Case{0x00000003, true},
                          Case{0x00010203, true}, Case{0x01000203, true}}) {
        SCOPED_TRACE(c.header);
        SetHeader(c.header);
        const Outcome outcome = Trigger();
        EXPECT_EQ(IsServed(outcome), c.served);
        EXPECT_EQ(outcome.result.action == TavroNativeGame::kHostActionFault, !c.served);
        EXPECT_EQ(Header(), c.header);
        EXPECT_EQ(LastEvent().detail, c.served ? 0u : 0x000C0000u);
    }
}

TEST_F(CommandQueueFixture, InvalidCommandListSizeFailsTheRequestAndLeavesTheHeader) {
    for (const std::uint32_t size : {0x1000004u, 6u}) {
        SCOPED_TRACE(size);
        QueueCommands(3, {Packet({1, kDataBase, size, 0, 0, 0, 0, 0})});
        EXPECT_FALSE(IsServed(Trigger()));
        EXPECT_EQ(Header(), 0x00000103u);
        EXPECT_NE(LastEvent().name.find(":TriggerCmdReqQueue:GSP submit command-list size is invalid"),
                  std::string::npos);
    }
}

TEST_F(CommandQueueFixture, CommandListReachesTheFrontEndAndItsCompletionIsRelayed) {
    // Register 0x010 written with the value of register 0x020 raises the command-list completion.
    WriteWords(kDataBase, {0x12345678, 0x000F0010});
    QueueCommands(0, {Packet({1, kDataBase, 8, 0, 0, 0, 0, 0})});
    ASSERT_TRUE(IsServed(Trigger())) << report;
    EXPECT_EQ(frontend.ReadPicaRegister(0x010), 0x12345678u);
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{5}));
    EXPECT_EQ(EventCount(), 1);
}

TEST_F(CommandQueueFixture, UnmappedCommandListFailsWithoutAllocating) {
    QueueCommands(0, {Packet({1, kDataBase + 0xFF00, 0x1000000, 0, 0, 0, 0, 0})});
    EXPECT_FALSE(IsServed(Trigger()));
    EXPECT_EQ(Header(), 0x00000100u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu");
}

TEST_F(CommandQueueFixture, MemoryFillInterruptsFollowTheBuffersThatAreSet) {
    struct Case {
        const char* name;
        bool first;
        bool second;
        bool deferred;
        std::vector<std::uint8_t> interrupts;
    };
    const std::vector<Case> cases = {
        {"both", true, true, false, {0}},
        {"first only", true, false, false, {0}},
        {"second only", false, true, false, {1}},
        {"deferred", true, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartRegistered(DefaultConfig());
        sink.defer_fills = c.deferred;
        const std::uint32_t a = c.first ? kDataBase + 0x100 : 0;
        const std::uint32_t b = c.second ? kDataBase + 0x200 : 0;
        QueueCommands(0, {Packet({2, a, 0x11223344, a + 8, b, 0x55667788, b + 8, 0x02010201})});
        ASSERT_TRUE(IsServed(Trigger())) << report;
        EXPECT_EQ(Ring(), c.interrupts);
        // The CPU fill runs in every case, also when its completion comes later.
        EXPECT_EQ(ReadWord(kDataBase + 0x104), c.first ? 0x11223344u : 0u);
        EXPECT_EQ(ReadWord(kDataBase + 0x204), c.second ? 0x55667788u : 0u);
    }
}

TEST_F(CommandQueueFixture, TextureCopyFollowsWhatTheSinkDidWithTheTransfer) {
    struct Case {
        const char* name;
        bool deferred;
        bool satisfied;
        bool copied;
        std::vector<std::uint8_t> interrupts;
    };
    for (const Case& c : {Case{"cpu", false, false, true, {4}}, Case{"queued", true, false, false, {}},
                          Case{"satisfied", false, true, false, {4}}}) {
        SCOPED_TRACE(c.name);
        StartRegistered(DefaultConfig());
        FillSource(0x30);
        sink.transfers.clear();
        sink.defer_transfers = c.deferred;
        sink.transfers_satisfied = c.satisfied;
        QueueCommands(0, {Packet({4, kSource, kDestination, 0x30, 0, 0, 0, 0})});
        ASSERT_TRUE(IsServed(Trigger())) << report;
        ASSERT_EQ(sink.transfers.size(), 1u);
        EXPECT_EQ(sink.transfers[0].texture_copy_bytes, 0x30u);
        EXPECT_EQ(DestinationMatchesSource(0x30), c.copied);
        EXPECT_EQ(Ring(), c.interrupts);
    }
}

TEST_F(CommandQueueFixture, DmaChecksBothRangesBeforeCopying) {
    struct Case {
        std::uint32_t source;
        std::uint32_t destination;
        std::uint32_t size;
    };
    // Unmapped source, read-only destination (code), a destination past the region, a size that
    // would cover the whole address space.
    for (const Case& c : {Case{0x20000000, kDestination, 4}, Case{kSource, kCodeBase, 4},
                          Case{kSource, kDataBase + kDataSize - 2, 4}, Case{kSource, kDestination, 0xFFFFFFFF}}) {
        SCOPED_TRACE(c.destination);
        ASSERT_TRUE(Memory().Write32(kDestination, 0xA5A5A5A5));
        QueueCommands(0, {Dma(c.source, c.destination, c.size)});
        EXPECT_FALSE(IsServed(Trigger()));
        EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:TriggerCmdReqQueue:GSP DMA range is not mapped");
        EXPECT_NE(report.find("GSP DMA range is not mapped"), std::string::npos);
        EXPECT_EQ(ReadWord(kDestination), 0xA5A5A5A5u);
        EXPECT_TRUE(Ring().empty());
    }
}

TEST_F(CommandQueueFixture, FailedCommandKeepsTheEffectsOfEarlierOnes) {
    FillSource(4);
    QueueCommands(0, {Dma(kSource, kDestination, 4), Packet({7, 0, 0, 0, 0, 0, 0, 0})});
    EXPECT_FALSE(IsServed(Trigger()));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:TriggerCmdReqQueue:GSP command ID is unsupported");
    EXPECT_EQ(Header(), 0x00000200u);
    EXPECT_TRUE(DestinationMatchesSource(4));
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{6}));
}

TEST_F(CommandQueueFixture, ExtendedDiagnosticsAndRuntimeProfile) {
    NativeA32CtrHostConfig config = DefaultConfig();
    config.extended_diagnostics = true;
    config.profile_a32_runtime = true;
    StartRegistered(std::move(config));
    WriteWords(kDataBase, {0, 0x000F0011});
    QueueCommands(2, {Packet({1, kDataBase, 8, 0, 0, 0, 0, 0xABCDEF01})});
    ASSERT_TRUE(IsServed(Trigger())) << report;
    EXPECT_EQ(LastEvent().name,
              "SendSyncRequest:gsp::Gpu:TriggerCmdReqQueue:queue_before=0x00000102:command=0,control=0x00000001,"
              "id=1,p0=0x10000000,p1=0x00000008,p2=0x00000000,p3=0x00000000,p4=0x00000000,p5=0x00000000,"
              "p6=0xabcdef01:queue_after=0x00000003");
    const TavroNativeGame::NativeA32CtrHostRuntimeProfile profile = host->RuntimeProfile();
    EXPECT_EQ(profile.gsp_trigger_command_queue_calls, 1u);
    EXPECT_EQ(profile.gsp_command_packets, 1u);
    EXPECT_EQ(profile.gsp_command_list_bytes, 8u);
}

class RefusingProvider : public TavroNativeGame::TavroPicaCommandListCompositionProvider {
public:
    bool TakeCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                         std::vector<TavroNativeGame::TavroPicaCommandListCompositionSpan>& out,
                                         std::string* error) override {
        asked.emplace_back(address, size);
        if (refuse) {
            *error = "submitted command-list range is invalid";
            return false;
        }
        TavroNativeGame::TavroPicaCommandListCompositionSpan span;
        span.begin = address;
        span.end = address + size;
        span.composition_layer = 4;
        out.push_back(span);
        return true;
    }
    bool refuse = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asked;
};

TEST_F(CommandQueueFixture, CompositionSpansAreTakenForEveryCommandList) {
    RefusingProvider provider;
    NativeA32CtrHostConfig config = DefaultConfig();
    config.gsp_command_observer = &provider;
    StartRegistered(std::move(config));
    WriteWords(kDataBase, {0, 0x000F022E});
    QueueCommands(0, {Packet({1, kDataBase, 8, 0, 0, 0, 0, 0})});
    ASSERT_TRUE(IsServed(Trigger())) << report;
    EXPECT_EQ(sink.draws, 1);
    ASSERT_EQ(provider.asked.size(), 1u);
    EXPECT_EQ(provider.asked[0], std::make_pair(kDataBase, 8u));

    provider.refuse = true;
    QueueCommands(1, {Packet({1, kDataBase, 8, 0, 0, 0, 0, 0})});
    EXPECT_FALSE(IsServed(Trigger()));
    EXPECT_EQ(sink.draws, 1);  // not submitted
    EXPECT_EQ(LastEvent().name,
              "SendSyncRequest:gsp::Gpu:TriggerCmdReqQueue:submitted command-list range is invalid");
}

TEST_F(GspFixture, TriggerNeedsAMappedBlock) {
    EXPECT_FALSE(IsServed(Trigger()));
    RegisterQueue();
    EXPECT_FALSE(IsServed(Trigger()));
    MapBlock();
    EXPECT_TRUE(IsServed(Trigger()));
}

}  // namespace
}  // namespace host_test
