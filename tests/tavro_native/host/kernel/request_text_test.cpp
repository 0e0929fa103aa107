/*
 * Checks the two escaping steps and the report line built from them. EscapeGuestBytes makes guest
 * text printable, and QuoteReportText then wraps it in quotes for the report.
 */
#include "tavro_native/host/kernel/request_text.h"

#include <gtest/gtest.h>

#include "tavro_native/host/kernel/unserved_request_report.h"

namespace TavroNativeGame {
namespace {

TEST(RequestText, GuestBytesOutsidePrintableAsciiAreEscaped) {
    // The explicit length of 11 keeps the zero byte, at which a plain C string would end.
    const std::string bytes("a\"b\\c\n\x00\x7f\xff~ ", 11);
    EXPECT_EQ(EscapeGuestBytes(bytes), "a\"b\\x5cc\\x0a\\x00\\x7f\\xff~ ");
}

TEST(RequestText, GuestBackslashCannotPassForAnEscapedByte) {
    EXPECT_EQ(EscapeGuestBytes(std::string_view("\\x41")), "\\x5cx41");
}

TEST(RequestText, ReportQuotingEscapesQuotesBackslashesAndControlBytes) {
    EXPECT_EQ(QuoteReportText("say \"hi\" \\ now\n"), "\"say \\\"hi\\\" \\\\ now\\x0a\"");
}

TEST(RequestText, ReportLineWithAndWithoutEvent) {
    // Without an event the request and detail fields are left out.
    EXPECT_EQ(FormatUnservedRequestReport(0x7f, 0x100a4, 3, nullptr),
              "CORVANE_HOST_REQUEST_UNSERVED svc=0x7f pc=0x100a4 thread=3");
    NativeA32CtrSvcEvent event;
    // This name is already escaped, so quoting doubles its backslash.
    event.name = "OutputDebugString:\"x\"\\x0a";
    event.detail = 0xAB;
    EXPECT_EQ(FormatUnservedRequestReport(0x3d, 0x20, 0, &event),
              "CORVANE_HOST_REQUEST_UNSERVED svc=0x3d pc=0x20 thread=0 "
              "request=\"OutputDebugString:\\\"x\\\"\\\\x0a\" detail=0xab");
}

}  // namespace
}  // namespace TavroNativeGame
