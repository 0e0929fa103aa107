/*
 * Checks the cfg:u and ndm:u services on one host that is started with a known language.
 * Configuration blocks are written to a guest buffer filled with 0xEE beforehand, so both the
 * bytes written and the place where writing stops can be seen. Refused requests must leave that
 * buffer, or the scheduler flags, as they were. The scheduler test runs its requests in sequence,
 * since each one starts from the flags the last one left.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tavro_native/host/service_test_support.h"

namespace host_test {
namespace {

using TavroNativeGame::kHostActionContinue;

constexpr std::uint32_t kOutput = kDataBase + 0x2000;

class ConfigFixture : public ServiceFixture {
protected:
    void SetUp() override {
        // The language goes into the configuration before Start, so the host is started here with
        // it rather than with the defaults alone.
        NativeA32CtrHostConfig config = DefaultConfig();
        config.system_language = 5;
        Start(std::move(config));
        cfg = OpenSession("cfg:u");
        ndm = OpenSession("ndm:u");
        ASSERT_TRUE(Memory().WriteBytes(kOutput, std::vector<std::uint8_t>(0x40, 0xEE)));
    }

    Outcome GetConfig(std::uint32_t size, std::uint32_t block) {
        // The buffer descriptor has the size above bit 4 and 0xC for a mapped, writable buffer:
        // size 1 gives 0x1C and 0x20 gives 0x20C. It repeats the size word, and the two must
        // agree.
        return Request(cfg, {0x00010082, size, block, (size << 4) | 0xC, kOutput});
    }

    void ExpectUnserved(std::uint32_t session, std::initializer_list<std::uint32_t> words) {
        Refused(session, words);
        EXPECT_FALSE(LastEvent().handled);
        // An unserved request is logged with its header, the first word, as the detail.
        EXPECT_EQ(LastEvent().detail, *words.begin());
    }

    // Callers ask for a byte more than the block's size when they want to see that the next byte
    // is still 0xEE.
    std::vector<std::uint8_t> Output(std::size_t size) {
        std::vector<std::uint8_t> bytes(size);
        EXPECT_TRUE(Memory().ReadBytes(kOutput, bytes));
        return bytes;
    }

    std::uint32_t cfg = 0;
    std::uint32_t ndm = 0;
};

TEST_F(ConfigFixture, GetConfigServesEachKnownBlockAtItsSize) {
    ASSERT_EQ(GetConfig(1, 0x000A0002).result.action, kHostActionContinue);
    // The language block is one byte, the configured 5, and the byte after it is untouched.
    EXPECT_EQ(Output(2), (std::vector<std::uint8_t>{5, 0xEE}));
    EXPECT_EQ(Reply(0), 0x00010042u);
    EXPECT_EQ(Reply(1), 0u);
    EXPECT_EQ(Reply(2), (1u << 4) | 0xC);
    EXPECT_EQ(Reply(3), kOutput);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:cfg:u:GetConfig:block=0xa0002:size=0x1");
    EXPECT_EQ(LastEvent().detail, 0x000A0002u);

    ASSERT_EQ(GetConfig(1, 0x00070001).result.action, kHostActionContinue);
    EXPECT_EQ(Output(1), (std::vector<std::uint8_t>{1}));

    // The stereo camera floats as their exact bit patterns, little-endian.
    ASSERT_EQ(GetConfig(0x20, 0x00050005).result.action, kHostActionContinue);
    // Comparing bits avoids any rounding: 76.8 has no exact float, but 0x4299999A is one definite
    // value. The first entry, 0x42780000, is 62.0.
    const std::uint32_t patterns[] = {0x42780000, 0x43908000, 0x4299999A, 0x423851EC,
                                      0x41200000, 0x40A00000, 0x425E51EC, 0x41AC8F5C};
    std::vector<std::uint8_t> expected;
    for (const std::uint32_t bits : patterns) {
        for (int b = 0; b < 4; ++b) {
            // Lowest byte first, so 0x42780000 is expected in memory as 00 00 78 42.
            expected.push_back(static_cast<std::uint8_t>(bits >> (8 * b)));
        }
    }
    expected.push_back(0xEE);
    EXPECT_EQ(Output(0x21), expected);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:cfg:u:GetConfig:block=0x50005:size=0x20");
}

TEST_F(ConfigFixture, GetConfigRefusesOtherSizesBlocksAndDescriptors) {
    // A size of 0 is served for any block and writes nothing.
    ASSERT_EQ(GetConfig(0, 0x12345678).result.action, kHostActionContinue);
    EXPECT_EQ(Output(1), (std::vector<std::uint8_t>{0xEE}));
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:cfg:u:GetConfig:block=0x12345678:size=0x0");

    const struct {
        const char* label;
        std::uint32_t size;
        std::uint32_t block;
        std::uint32_t descriptor;
    } cases[] = {
        {"language at size 4", 4, 0x000A0002, (4u << 4) | 0xC},
        {"stereo camera at size 4", 4, 0x00050005, (4u << 4) | 0xC},
        {"unknown block", 1, 0x12345678, (1u << 4) | 0xC},
        {"descriptor with only bit 3", 1, 0x000A0002, (1u << 4) | 0x8},
        {"descriptor with only bit 2", 1, 0x000A0002, (1u << 4) | 0x4},
        {"descriptor size differs", 1, 0x000A0002, (2u << 4) | 0xC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectUnserved(cfg, {0x00010082, c.size, c.block, c.descriptor, kOutput});
        EXPECT_EQ(LastEvent().name, "SendSyncRequest:cfg:u");
        // A refusal must come before any write, so the first byte still holds its fill.
        EXPECT_EQ(Output(1), (std::vector<std::uint8_t>{0xEE}));
    }
    ExpectUnserved(cfg, {0x00030000});
}

TEST_F(ConfigFixture, GetRegion) {
    ASSERT_EQ(Request(cfg, {0x00020000}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00020080u);
    // Reply header 0x00020080 promises two plain words: the result here and the region after it.
    EXPECT_EQ(Reply(1), 0u);
    EXPECT_EQ(Reply(2), 2u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:cfg:u:GetRegion:2");
    EXPECT_EQ(LastEvent().detail, 2u);
}

TEST_F(ConfigFixture, NdmRecordsTheSchedulerRequests) {
    ASSERT_EQ(Request(ndm, {0x00080040, 1}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00080040u);
    EXPECT_EQ(Reply(1), 0u);
    // Two separate flags: suspended, and whether background running was asked for by the argument
    // 1.
    EXPECT_TRUE(host->NdmSchedulerSuspended());
    EXPECT_TRUE(host->NdmSchedulerRunsInBackground());
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:ndm:u:SuspendScheduler:background=1");
    EXPECT_EQ(LastEvent().detail, 1u);

    // The argument accepts 0 and 1; 2 is refused, and both flags keep their earlier values.
    ExpectUnserved(ndm, {0x00080040, 2});
    EXPECT_TRUE(host->NdmSchedulerSuspended());
    EXPECT_TRUE(host->NdmSchedulerRunsInBackground());

    ASSERT_EQ(Request(ndm, {0x00090000}).result.action, kHostActionContinue);
    EXPECT_EQ(Reply(0), 0x00090040u);
    EXPECT_FALSE(host->NdmSchedulerSuspended());
    // Resuming clears the background flag too, so it cannot leak into a later suspend.
    EXPECT_FALSE(host->NdmSchedulerRunsInBackground());
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:ndm:u:ResumeScheduler");
    EXPECT_EQ(LastEvent().detail, 0x00090000u);

    ASSERT_EQ(Request(ndm, {0x00080040, 0}).result.action, kHostActionContinue);
    EXPECT_TRUE(host->NdmSchedulerSuspended());
    // Suspending with 0 sets the first flag alone, which shows that the second follows the
    // argument.
    EXPECT_FALSE(host->NdmSchedulerRunsInBackground());
    ExpectUnserved(ndm, {0x00010000});
}

}  // namespace
}  // namespace host_test
