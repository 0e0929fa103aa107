#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/host/gsp/gsp_service_test_support.h"

namespace host_test {
namespace {

constexpr std::uint32_t kValues = kDataBase + 0x400;
constexpr std::uint32_t kMasks = kDataBase + 0x500;

// Static-buffer descriptors for `size` bytes.
constexpr std::uint32_t Buffer0(std::uint32_t size) { return size << 14 | 0x002; }
constexpr std::uint32_t Buffer1(std::uint32_t size) { return size << 14 | 0x402; }

TEST_F(GspFixture, FirstRegistrationReturnsTheBlockAndASecondOneIsUnserved) {
    interrupt_event = host->CreateHandle("event:gsp");
    ASSERT_TRUE(IsServed(Request({0x00130042, 1, 0, interrupt_event})));
    EXPECT_EQ(Reply(0), 0x00130082u);
    EXPECT_EQ(Reply(1), 0x2A07u);
    EXPECT_EQ(Reply(2), 0u);
    EXPECT_EQ(Reply(3), 0u);
    EXPECT_TRUE(host->IsHandleType(Reply(4), "shared_memory:gsp"));
    EXPECT_EQ(host->LookupHandle(Reply(4))->object->file_size, 0x1000u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:RegisterInterruptRelayQueue");
    EXPECT_EQ(LastEvent().detail, 1u);

    const Outcome second = Request({0x00130042, 1, 0, host->CreateHandle("event:other")});
    EXPECT_EQ(second.result.action, TavroNativeGame::kHostActionFault);
    EXPECT_EQ(report,
              "CORVANE_HOST_REQUEST_UNSERVED svc=0x32 pc=0x100200 thread=0 request=\"SendSyncRequest:gsp::Gpu\" "
              "detail=0x130042\n");
}

TEST_F(GspFixture, RegistrationNeedsAnEvent) {
    EXPECT_FALSE(IsServed(Request({0x00130042, 1, 0, session})));
    EXPECT_FALSE(IsServed(Request({0x00130042, 1, 0, 0xDEAD})));
    EXPECT_FALSE(IsServed(Request({0x00130042, 1, 1, host->CreateHandle("event:gsp")})));
    EXPECT_EQ(host->Gsp().gsp_interrupt_event, nullptr);
}

TEST_F(GspFixture, RightIsHeldByTheFirstSession) {
    const std::uint32_t other = host->CreateHandle("client_session:gsp::Gpu");
    EXPECT_FALSE(IsServed(Request({0x00160042, 0, 0, 0xFFFF8000})));
    ASSERT_TRUE(IsServed(Request({0x00160042, 5, 0, 0xFFFF8001})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:AcquireRight");
    EXPECT_EQ(LastEvent().detail, 5u);
    EXPECT_EQ(Reply(0), 0x00160040u);
    EXPECT_FALSE(IsServed(Request({0x00160042, 0, 0, 0xFFFF8001}, other)));
    EXPECT_TRUE(IsServed(Request({0x00160042, 0, 0, 0xFFFF8001})));
}

TEST_F(GspFixture, BufferSwapStoresTheSlotAndRejectsInvalidDescriptions) {
    struct Case {
        const char* name;
        std::uint32_t screen, slot, stride, format, shown;
    };
    for (const Case& c : {Case{"format 5", 0, 0, 0x2D0, 5, 0}, Case{"format 6", 0, 0, 0x2D0, 0x16, 0},
                          Case{"format 7", 0, 0, 0x2D0, 7, 0}, Case{"stride 0", 0, 0, 0, 0, 0},
                          Case{"slot 2", 0, 2, 0x2D0, 0, 0}, Case{"shown 2", 0, 0, 0x2D0, 0, 2},
                          Case{"screen 2", 2, 0, 0x2D0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsServed(Request({0x00050200, c.screen, c.slot, 0x18000000, 0, c.stride, c.format, c.shown, 0})));
    }
    EXPECT_FALSE(host->TopFramebuffer().has_value());
    EXPECT_EQ(host->Gsp().gsp_screens[0].shown_buffer, 0u);

    ASSERT_TRUE(IsServed(Request({0x00050200, 1, 1, 0x18100000, 0x18200000, 0xF0, 0x12, 1, 0xFFFF})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:SetBufferSwap:screen=1:shown=1");
    EXPECT_EQ(LastEvent().detail, 0x18100000u);
    EXPECT_EQ(Reply(0), 0x00050040u);
    const auto bottom = host->BottomFramebuffer();
    ASSERT_TRUE(bottom.has_value());
    EXPECT_EQ(bottom->first, (TavroNativeGame::NativeA32CtrFramebuffer{0x18100000, 0x18200000, 0xF0, 0x12}));
    EXPECT_EQ(bottom->second, 1u);
    // Showing the other slot, never configured, shows nothing.
    ASSERT_TRUE(IsServed(Request({0x00050200, 1, 1, 0x18100000, 0, 0xF0, 2, 0, 0})));
    EXPECT_FALSE(host->BottomFramebuffer().has_value());
}

TEST_F(GspFixture, CacheMaintenanceChecksItsRangeOnlyWhenItHasOne) {
    ASSERT_TRUE(IsServed(Request({0x00080082, 0xDEAD0000, 0, 0, 0xFFFF8001})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:FlushDataCache");
    ASSERT_TRUE(IsServed(Request({0x00090082, kDataBase, 0x100, 0, 0xFFFF8001})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:InvalidateDataCache");
    EXPECT_EQ(LastEvent().detail, 0x100u);
    EXPECT_EQ(Reply(0), 0x00090040u);
    EXPECT_FALSE(IsServed(Request({0x00080082, kDataBase, 0x100, 0, 0xFFFF8000})));
    EXPECT_FALSE(IsServed(Request({0x00080082, kDataBase, 0x100, 1, 0xFFFF8001})));
    EXPECT_FALSE(IsServed(Request({0x00080082, kDataBase + kDataSize - 4, 8, 0, 0xFFFF8001})));

    NativeA32CtrHostConfig config = DefaultConfig();
    config.extended_diagnostics = true;
    StartGsp(std::move(config));
    ASSERT_TRUE(IsServed(Request({0x00080082, kDataBase, 0x40, 0, 0xFFFF8001})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:FlushDataCache:address=0x10000000:size=0x40");
}

TEST_F(GspFixture, PrioritiesAndLcdSwitch) {
    EXPECT_TRUE(host->LcdForceBlack());
    ASSERT_TRUE(IsServed(Request({0x000B0040, 0})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:SetLcdForceBlack:off");
    EXPECT_FALSE(host->LcdForceBlack());
    ASSERT_TRUE(IsServed(Request({0x000B0040, 7})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:SetLcdForceBlack:on");
    EXPECT_EQ(LastEvent().detail, 7u);
    EXPECT_TRUE(host->LcdForceBlack());

    ASSERT_TRUE(IsServed(Request({0x001E0080, 3, 11})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:SetInternalPriorities:normal=3:rights=11");
    EXPECT_EQ(host->GspPriority(), 3u);
    EXPECT_EQ(host->GspPriorityWithRights(), 11u);
    EXPECT_EQ(Reply(0), 0x001E0040u);
}

TEST_F(GspFixture, UnknownRequestIsUnserved) {
    const Outcome outcome = Request({0x00040080, 0, 0});
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionFault);
    EXPECT_FALSE(LastEvent().handled);
    EXPECT_EQ(LastEvent().detail, 0x00040080u);
}

TEST_F(GspFixture, RegisterWritesReachTheFrontEnd) {
    WriteWords(kValues, {0x11111111, 0x22222222});
    ASSERT_TRUE(IsServed(Request({0x00010082, 0x1EF000, 8, Buffer0(8), kValues})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:WriteHWRegs:base=0x1ef000:size=0x8");
    EXPECT_EQ(LastEvent().detail, 8u);
    EXPECT_EQ(frontend.ReadHardwareRegister(0x1EF004), 0x22222222u);
    ASSERT_EQ(sink.writes.size(), 2u);
    EXPECT_EQ(sink.writes[1].address, 0x1EB00000u + 0x1EF004u);

    WriteWords(kValues, {0xAABBCCDD});
    WriteWords(kMasks, {0x0000FFFF});
    ASSERT_TRUE(IsServed(Request({0x00020084, 0x1EF000, 4, Buffer0(4), kValues, Buffer1(4), kMasks})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:WriteHWRegsWithMask:base=0x1ef000:size=0x4");
    EXPECT_EQ(frontend.ReadHardwareRegister(0x1EF000), 0x1111CCDDu);
    EXPECT_EQ(Reply(0), 0x00020040u);
}

TEST_F(GspFixture, RegisterWriteChecks) {
    WriteWords(kValues, {1, 2});
    WriteWords(kMasks, {~0u, ~0u});
    struct Case {
        const char* name;
        std::vector<std::uint32_t> words;
        const char* suffix;  // appended to the name, or null
    };
    const std::vector<Case> cases = {
        {"mask in static buffer 0", {0x00020084, 0, 8, Buffer0(8), kValues, Buffer0(8), kMasks}, nullptr},
        {"buffer too small", {0x00010082, 0, 8, Buffer0(4), kValues}, nullptr},
        {"size not words", {0x00010082, 0, 6, Buffer0(8), kValues}, nullptr},
        {"values unmapped", {0x00010082, 0, 8, Buffer0(8), kDataBase + kDataSize - 4}, nullptr},
        {"front end refuses", {0x00010082, 2, 8, Buffer0(8), kValues},
         ":WriteHWRegs:PICA hardware register offset is invalid"},
        {"too many words", {0x00020084, 0, 0x84, Buffer0(0x84), kValues, Buffer1(0x84), kMasks},
         ":WriteHWRegsWithMask:PICA hardware register write exceeds 0x80 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            ASSERT_TRUE(Memory().Write32(kCommandBuffer + 4 * static_cast<std::uint32_t>(i), c.words[i]));
        }
        testing::internal::CaptureStderr();
        const Outcome outcome = Svc(0x32, {session});
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(IsServed(outcome));
        EXPECT_EQ(LastEvent().name, std::string("SendSyncRequest:gsp::Gpu") + (c.suffix ? c.suffix : ""));
    }
    EXPECT_TRUE(sink.writes.empty());
}

TEST_F(GspFixture, RegisterWritesWithoutAnyPicaBackendAreUnserved) {
    NativeA32CtrHostConfig config = DefaultConfig();
    Start(std::move(config));
    session = host->CreateHandle("client_session:gsp::Gpu");
    WriteWords(kValues, {1});
    EXPECT_FALSE(IsServed(Request({0x00010082, 0, 4, Buffer0(4), kValues})));
    std::string error;
    EXPECT_FALSE(host->WritePicaHardwareRegisters(0, {}, {}, &error));
    EXPECT_EQ(error, "no PICA backend is configured");
    std::vector<std::uint8_t> interrupts;
    EXPECT_FALSE(host->TakePicaPendingInterrupts(&interrupts, &error));
    EXPECT_FALSE(host->TakePicaPendingInterrupts(nullptr, &error));
    EXPECT_EQ(error, "PICA interrupt destination is null");
    EXPECT_FALSE(host->SubmitPicaGspCommand({}, {}, nullptr, &error));
    EXPECT_EQ(error, "PICA submission result is null");
}


// Stands in for a PICA backend: records what reaches it and refuses when asked.
class FakeBackend : public TavroNativeGame::NativeA32CtrPicaBackend {
public:
    bool WriteHardwareRegisters(std::uint32_t base, std::span<const std::uint32_t> values,
                                std::span<const std::uint32_t> masks, std::string*) override {
        register_writes.push_back({base, static_cast<std::uint32_t>(values.size()),
                                   static_cast<std::uint32_t>(masks.size())});
        return true;
    }
    bool SubmitGspCommand(std::uint32_t command_id, std::span<const std::uint32_t, 7> words,
                          std::span<const std::uint32_t>, TavroNativeGame::NativeA32CtrPicaSubmissionResult* result,
                          std::string*) override {
        commands.push_back({command_id, words[0], words[6]});
        result->transfer_queued = true;
        return true;
    }
    bool SetFramebuffer(const TavroNativeGame::NativeA32CtrGspFramebufferChange& change,
                        std::string* error) override {
        framebuffers.push_back(change.screen);
        *error = "framebuffer refused";
        return !refuse;
    }
    bool SetLcdForceBlack(bool, std::string* error) override {
        *error = "lcd refused";
        return !refuse;
    }
    bool TakePendingInterrupts(std::vector<std::uint8_t>* interrupts, std::string*) override {
        *interrupts = {5};
        return true;
    }

    bool refuse = false;
    std::vector<std::array<std::uint32_t, 3>> register_writes;
    std::vector<std::array<std::uint32_t, 3>> commands;
    std::vector<std::uint32_t> framebuffers;
};

TEST_F(GspFixture, BackendServesWhenNoFrontEndIsConfigured) {
    FakeBackend backend;
    NativeA32CtrHostConfig config = DefaultConfig();
    config.pica_backend = &backend;
    StartGsp(std::move(config));
    RegisterAndMap();

    WriteWords(kValues, {1, 2});
    WriteWords(kMasks, {3, 4});
    ASSERT_TRUE(IsServed(Request({0x00020084, 0x40, 8, Buffer0(8), kValues, Buffer1(8), kMasks})));
    EXPECT_EQ(backend.register_writes, (std::vector<std::array<std::uint32_t, 3>>{{0x40, 2, 2}}));

    QueueCommands(0, {Packet({0x00000003, 1, 2, 3, 4, 5, 6, 7})});
    ASSERT_TRUE(IsServed(Trigger())) << report;
    EXPECT_EQ(backend.commands, (std::vector<std::array<std::uint32_t, 3>>{{3, 1, 7}}));
    EXPECT_EQ(Ring(), (std::vector<std::uint8_t>{5}));  // queued transfer: only the backend's interrupts

    ASSERT_TRUE(IsServed(Request({0x00050200, 0, 0, 0x18000000, 0, 0xF0, 0, 0, 0})));
    EXPECT_EQ(backend.framebuffers, (std::vector<std::uint32_t>{0}));
    ASSERT_TRUE(IsServed(Request({0x000B0040, 0})));

    backend.refuse = true;
    EXPECT_FALSE(IsServed(Request({0x00050200, 1, 0, 0x18000000, 0, 0xF0, 0, 0, 0})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:SetBufferSwap:framebuffer refused");
    EXPECT_FALSE(host->BottomFramebuffer().has_value());
    EXPECT_FALSE(IsServed(Request({0x000B0040, 1})));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:gsp::Gpu:SetLcdForceBlack:lcd refused");
    EXPECT_FALSE(host->LcdForceBlack());
}

}  // namespace
}  // namespace host_test
