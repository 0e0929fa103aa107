/*
 * Checks a latch that carries button presses from frequent polls to slower refreshes. Observe
 * records a press as a pending edge; Resolve reports the current level or that edge, then clears
 * it.
 */
#include "tavro_native/input/native_a32_polled_button_latch.h"

#include <gtest/gtest.h>

namespace TavroNativeGame {
namespace {

TEST(NativeA32PolledButtonLatch, TapBetweenRefreshesReachesOneRefresh) {
    NativeA32PolledButtonLatch latch;
    ObserveNativeA32PolledButton(true, latch);
    ObserveNativeA32PolledButton(false, latch);
    // The button is already up, so the pending edge alone gives true, and just once.
    EXPECT_TRUE(ResolveNativeA32PolledButton(false, latch));
    EXPECT_FALSE(ResolveNativeA32PolledButton(false, latch));
    EXPECT_EQ(latch.edges_observed, 1u);
    EXPECT_EQ(latch.short_presses_recovered, 1u);
    EXPECT_FALSE(latch.edge_pending);
}

TEST(NativeA32PolledButtonLatch, HeldButtonIsAnEdgeOnceAndNotARecoveredPress) {
    NativeA32PolledButtonLatch latch;
    for (int frame = 0; frame < 3; ++frame) ObserveNativeA32PolledButton(true, latch);
    EXPECT_EQ(latch.edges_observed, 1u);
    EXPECT_TRUE(ResolveNativeA32PolledButton(true, latch));
    EXPECT_TRUE(ResolveNativeA32PolledButton(true, latch));  // still held, no edge
    EXPECT_EQ(latch.short_presses_recovered, 0u);
    ObserveNativeA32PolledButton(false, latch);
    EXPECT_FALSE(ResolveNativeA32PolledButton(false, latch));
    // The release seen above is what makes this press a second edge.
    ObserveNativeA32PolledButton(true, latch);
    EXPECT_EQ(latch.edges_observed, 2u);
}

}  // namespace
}  // namespace TavroNativeGame
