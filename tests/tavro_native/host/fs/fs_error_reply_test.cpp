/*
 * Checks how a failed FS request is answered and logged. BuildFsErrorReply picks the reply words
 * from session type and request header, copying buffer descriptors out of the guest's command
 * buffer where the layout needs them, and WriteFsErrorReply stores such words back.
 * FsResultGoesInR0 separates the codes returned in r0 from those returned in a reply. The
 * remaining functions decide which failures are logged and format each as one line.
 */
#include "tavro_native/host/fs/fs_error_reply.h"

#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {
namespace {

// Offset 0x80 into the mapped region, where a thread's command buffer lies in its local storage.
constexpr std::uint32_t kBuffer = 0x10000080;

// The same command id means different things on a file session and on fs:USER, so the session type
// and the full header together select the layout. A header whose word counts do not fit the
// session's command gets the plain two-word reply.
TEST(FsErrorReply, WordLayoutsBySessionAndHeader) {
    NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({"tls", 0x10000000, 0x1000, true, false, {}}, nullptr));
    for (std::uint32_t i = 0; i < 8; ++i) {
        // Word i holds 0x100 + i, so a copied word shows its origin: 0x104 and 0x105 in an
        // expected reply are request words 4 and 5.
        ASSERT_TRUE(memory.Write32(kBuffer + 4 * i, 0x100 + i));
    }
    const std::optional<std::string> file = std::string("client_session:file:savedata");
    const std::optional<std::string> fs_user = std::string("client_session:fs:USER");
    struct Case {
        std::optional<std::string> session;
        std::uint32_t header;
        std::vector<std::uint32_t> words;
    };
    // Any code would do here; it must come back unchanged as word 1 of every reply.
    const std::uint32_t r = 0xC92044E6;
    const std::vector<Case> cases = {
        {file, 0x080200C2, {0x08020082, r, 0, 0x104, 0x105}},
        {file, 0x08030102, {0x08030082, r, 0, 0x105, 0x106}},
        {file, 0x08040000, {0x080400C0, r, 0, 0}},
        {file, 0x080201C2, {0x08020040, r}},
        {fs_user, 0x080201C2, {0x08020042, r, 0x10, 0}},
        {fs_user, 0x08030204, {0x08030042, r, 0x10, 0}},
        {std::nullopt, 0x08030204, {0x08030042, r, 0x10, 0}},
        {fs_user, 0x080C00C2, {0x080C00C0, r, 0, 0}},
        {fs_user, 0x080200C2, {0x08020040, r}},
        {fs_user, 0x08090040, {0x08090040, r}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> words;
        ASSERT_TRUE(BuildFsErrorReply(memory, kBuffer, c.session, c.header, r, &words, nullptr));
        EXPECT_EQ(words, c.words) << std::hex << c.header;
    }

    std::string error;
    std::vector<std::uint32_t> words;
    // With the buffer at 0x10000FF0, word 4 would sit at 0x10001000, just behind the region, so
    // the descriptor cannot be read.
    EXPECT_FALSE(BuildFsErrorReply(memory, 0x10000FF0, file, 0x080200C2, r, &words, &error));
    EXPECT_EQ(error, "FS error reply has an unreadable mapped-buffer descriptor");
    // Word 5 would lie beyond the 32-bit address range, and this must fail as well.
    EXPECT_FALSE(BuildFsErrorReply(memory, 0xFFFFFFF0, file, 0x08030102, r, &words, &error));

    // The first word still fits at 0x10000FFC, the second does not, and the whole write reports
    // failure.
    EXPECT_FALSE(WriteFsErrorReply(memory, 0x10000FFC, {1, 2}, &error));
    EXPECT_EQ(error, "FS reply command buffer is not writable");
    ASSERT_TRUE(WriteFsErrorReply(memory, kBuffer, {7, 8, 9}, &error));
    std::uint32_t value = 0;
    ASSERT_TRUE(memory.Read32(kBuffer + 8, &value));
    EXPECT_EQ(value, 9u);
}

// Codes in the first list are delivered in r0. Those in the second go into word 1 of a reply, so a
// caller has to look there for them.
TEST(FsErrorReply, ResultDelivery) {
    for (std::uint32_t code : {0xD9001830u, 0xD8E007F7u, 0xC920181Au}) {
        EXPECT_TRUE(FsResultGoesInR0(code));
    }
    for (std::uint32_t code : {0xD8C047F4u, 0xD9604400u, 0xE0E046BEu, 0xC8804464u, 0xE0E046C1u, 0xC92044E6u,
                               0xC8804465u, 0xD9004676u}) {
        EXPECT_FALSE(FsResultGoesInR0(code));
    }
}

// Failures 1 to 8 are all reported, after that only counts that are powers of two, so a guest
// repeating a bad request cannot flood the log.
TEST(FsUnservedReportLine, ThrottleAndFormat) {
    std::vector<std::uint64_t> reported;
    for (std::uint64_t n = 1; n <= 70; ++n) {
        if (ShouldReportUnservedFsRequest(n)) {
            reported.push_back(n);
        }
    }
    EXPECT_EQ(reported, std::vector<std::uint64_t>({1, 2, 3, 4, 5, 6, 7, 8, 16, 32, 64}));
    // The rule also holds for counts beyond 32 bits.
    EXPECT_TRUE(ShouldReportUnservedFsRequest(1ull << 40));

    FsUnservedReport report;
    report.count = 16;
    report.header = 0x08090040;
    report.handle = 0x8002;
    report.pc = 0x100ABC;
    report.thread = 2;
    // Quotes and backslashes must come out escaped, or the quoted path field could not be told
    // from the text after it.
    report.path = "a\"b\\c";
    report.offset = 5;
    report.length = 18446744073709551615ull;
    report.size = 100;
    report.result = 0xD8C047F4;
    report.reason = "unsupported-fs-command";
    report.request = "SendSyncRequest:fs:USER";
    // The session type has not been set yet, which is printed as invalid. Hex fields carry no
    // leading zeros.
    EXPECT_EQ(FormatFsUnservedReport(report),
              "CORVANE_FS_REQUEST_UNSERVED count=16 session=invalid header=0x8090040 handle=0x8002 pc=0x100abc "
              "thread=2 path=\"a\\\"b\\\\c\" offset=5 length=18446744073709551615 size=100 result=0xd8c047f4 "
              "reason=unsupported-fs-command request=\"SendSyncRequest:fs:USER\"\n");
    report.session_type = "client_session:fs:USER";
    EXPECT_NE(FormatFsUnservedReport(report).find(" session=client_session:fs:USER "), std::string::npos);
    // One report stays one line whatever bytes the host path holds.
    report.path = "save\n00.bin";
    EXPECT_NE(FormatFsUnservedReport(report).find(" path=\"save\\x0a00.bin\" "), std::string::npos);
    EXPECT_EQ(FormatFsRequestSummary(42), "CORVANE_FS_REQUEST_SUMMARY unserved=42\n");
}

}  // namespace
}  // namespace TavroNativeGame
