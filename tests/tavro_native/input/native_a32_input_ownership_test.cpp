/*
 * Checks two pure decision functions by trying all sixteen combinations of their four flags; each
 * loop bit stands for one flag.
 */
#include "tavro_native/input/native_a32_input_ownership.h"

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

TEST(ResolveNativeGameplayMouseOwnership, OnlyAnEnabledWantedMouseThatNothingElseHas) {
    for (int bits = 0; bits < 16; ++bits) {
        const bool touch = bits & 1, interface = bits & 2, enabled = bits & 4, wanted = bits & 8;
        // 12 is 4 + 8: enabled and wanted set, touch and interface clear. The streamed bits name
        // the failing combination.
        EXPECT_EQ(ResolveNativeGameplayMouseOwnership(touch, interface, enabled, wanted), bits == 12) << bits;
    }
}

TEST(ResolveNativeA32TouchInputEnabled, TopScreenUsesRevealOrPageOtherwiseTouchPresentation) {
    for (int bits = 0; bits < 16; ++bits) {
        const bool top = bits & 1, presentation = bits & 2, reveal = bits & 4, page = bits & 8;
        const bool expected = top ? (reveal || page) : presentation;
        EXPECT_EQ(ResolveNativeA32TouchInputEnabled(top, presentation, reveal, page), expected) << bits;
    }
}

}  // namespace
}  // namespace TavroNativeGame
