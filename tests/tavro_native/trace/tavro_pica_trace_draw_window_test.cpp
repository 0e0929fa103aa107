/*
 * Runs a table of texts through the frame number parser, which yields a 64-bit value or nothing
 * when the text is not wholly a number.
 */
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "tavro_native/trace/tavro_pica_trace_draw_window.h"

namespace {

using TavroNativeGame::ParseTavroPicaTraceFrameText;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(TavroPicaTraceDrawWindow, FrameTextFollowsTheUnsignedConversionRule) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> expected;
    };
    // Leading blanks and one sign are accepted, trailing characters are not. A minus wraps modulo
    // 2^64, so "-10" gives 2^64 - 10, which is kMax - 9. Values too large stop at kMax instead of
    // wrapping, and null counts as no number.
    const Case cases[] = {
        {"10", 10},
        {"0", 0},
        {"  \t\n7", 7},
        {"+10", 10},
        {"-1", kMax},
        {"-10", kMax - 9},
        {"18446744073709551615", kMax},
        {"18446744073709551616", kMax},
        {"99999999999999999999999999", kMax},
        {"007", 7},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"12abc", std::nullopt},
        {"10 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(ParseTavroPicaTraceFrameText(c.text), c.expected);
    }
}

}  // namespace
