// The refresh's pause routing: requests raised on the pause transaction runtime from the refresh's
// input and the title's pause words, and their ageing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"
#include "tavro_native/session/tavro_native_a32_window.h"

namespace {

using TavroA32Window::NativeA32WindowSession;
using TavroNativeGame::NativeA32InputFrame;
using TavroNativeGame::TopScreenPauseTransactionRuntime;

// START is 0x8 and B is 0x2, so holding both is 0xA; the tests compare these masks with what is
// left in the frame after a refresh.
constexpr std::uint32_t kStart = 0x8;
constexpr std::uint32_t kB = 0x2;
constexpr std::uint32_t kItemsWord = 0x50672C;
constexpr std::uint32_t kGearWord = 0x504484;

// The session is assembled by hand from the parts that a refresh reaches, so each test steers the
// routing through guest words, held buttons and dispatchState, then reads the outcome from the
// pause runtime.
class SessionPauseRouting : public testing::Test {
protected:
    void SetUp() override {
        session.hostServices.emplace(TavroNativeGame::NativeA32CtrHostConfig{});
        // The process is built over the host services, and the bridge, pause runtime and item
        // description over its memory, so this order of construction has to stay.
        session.process.emplace(TavroNativeGame::TavroNativeA32Registry(), *session.hostServices);
        auto& memory = session.process->Memory();
        // The region covers 0x4C0000 up to 0x5D0000 and so holds the items word, the gear word and
        // 0x588E3C; without it, Put would fail its assertion.
        ASSERT_TRUE(memory.MapRegion({"title_data", 0x4C0000, 0x110000, true, false, {}}, nullptr));
        ASSERT_TRUE(memory.MapRegion({"ctr_dsp", 0x1FF00000, 0x80000, true, false, {}}, nullptr));
        session.uiBridge.emplace(memory);
        session.dsp.emplace(std::vector<TavroNativeGame::NativeA32DspPhysicalRegion>{});
        session.dispatchState.topScreenUiEnabled = true;
        session.pauseTransactions.emplace(memory);
        session.itemDescription.emplace(memory);
    }

    void Put(std::uint32_t address, std::uint32_t value) {
        ASSERT_TRUE(session.process->Memory().Write32(address, value));
    }

    // One refresh with these buttons held; returns the buttons that reach the guest.
    std::uint32_t Refresh(std::uint32_t buttons) {
        bool gameplay = false;
        // The frame is new on each call, so telling a held button from a fresh press rests on what
        // the session kept from the refresh before.
        NativeA32InputFrame frame;
        frame.buttons = buttons;
        EXPECT_TRUE(session.UpdateGuestServicesForRefresh(gameplay, frame));
        return frame.buttons;
    }

    TopScreenPauseTransactionRuntime& Pause() { return *session.pauseTransactions; }

    // Declared before the session, which is constructed from it; members are initialised in
    // declaration order.
    TavroNativeGameLaunch launch;
    NativeA32WindowSession session{launch};
};

TEST_F(SessionPauseRouting, StartOverAnOpenTabRaisesOneCloseRequestAgedEachRefresh) {
    Put(kItemsWord, 3);
    // The frame goes in as 0xA and comes out as 0x2: the refresh that raises the request strips
    // START and leaves B alone.
    EXPECT_EQ(Refresh(kStart | kB), kB) << "START is taken from the guest";
    EXPECT_EQ(Pause().RequestedKind(), TopScreenPauseTransactionRuntime::kStartClose);
    EXPECT_EQ(Pause().Age(), 0u) << "raised after the ageing";
    EXPECT_TRUE(session.dispatchState.startRouting.close_gesture_consumed);
    // Held, not pressed again: no new request, the pending one ages.
    for (std::uint32_t refresh = 1; refresh <= 8; ++refresh) {
        // START reaches the guest again from the second refresh on; only the refresh that consumed
        // the press hid it.
        EXPECT_EQ(Refresh(kStart), kStart);
        EXPECT_EQ(Pause().Age(), refresh);
    }
    // At age 8 the request is still pending. One more refresh clears the kind and counts one
    // retired transaction.
    EXPECT_EQ(Pause().RequestedKind(), TopScreenPauseTransactionRuntime::kStartClose);
    (void)Refresh(kStart);
    EXPECT_EQ(Pause().RequestedKind(), 0) << "the ninth ageing retires it";
    EXPECT_EQ(Pause().retiredTransactions, 1u);
}

TEST_F(SessionPauseRouting, StartWithoutAnOpenTabRaisesNothing) {
    EXPECT_EQ(Refresh(kStart), kStart);
    EXPECT_EQ(Pause().RequestedKind(), 0);
}

TEST_F(SessionPauseRouting, BSystemOpenFollowsTheCountdown) {
    Put(kGearWord, 7);
    session.itemDescription->shown = true;
    EXPECT_EQ(Refresh(kB), kB);
    EXPECT_EQ(Pause().RequestedKind(), 0);
    // The press only starts the countdown at 4. The request is raised later, on the refresh that
    // finds 10 in the gear word, and that same refresh hides the item description and zeroes the
    // countdown.
    EXPECT_EQ(session.dispatchState.systemOpenState.countdown, 4);
    (void)Refresh(kB);
    (void)Refresh(0);
    EXPECT_EQ(Pause().RequestedKind(), 0);
    Put(kGearWord, 10);
    (void)Refresh(0);
    EXPECT_EQ(Pause().RequestedKind(), TopScreenPauseTransactionRuntime::kSystemOpen);
    EXPECT_FALSE(session.itemDescription->shown);
    EXPECT_EQ(session.dispatchState.systemOpenState.countdown, 0);

    // Never settling: the countdown runs out and nothing is raised.
    Pause().Reset();
    Put(kGearWord, 7);
    (void)Refresh(kB);
    // Five refreshes outlast a countdown of 4, so the 10 written afterwards arrives too late to
    // raise a request.
    for (int i = 0; i < 5; ++i) (void)Refresh(0);
    Put(kGearWord, 10);
    (void)Refresh(0);
    EXPECT_EQ(Pause().RequestedKind(), 0);

    // Without the option B opens nothing.
    session.topScreenConfig.exit_items_to_save_screen = false;
    (void)Refresh(kB);
    // The refresh before this one had no buttons, so B counts as a new press here and not as one
    // still held.
    EXPECT_EQ(Pause().RequestedKind(), 0);
}

TEST_F(SessionPauseRouting, RememberedPageIsOpenedAndTheRequestCleared) {
    // The open request is set directly, with no button involved, to show that the refresh itself
    // turns it into a transaction. It must be cleared in the same step, or the next refresh would
    // find it again.
    session.dispatchState.startRouting.open_requested = true;
    session.dispatchState.startRouting.last_page = TavroNativeGame::NativeA32TopScreenPage::Map;
    (void)Refresh(0);
    EXPECT_EQ(Pause().RequestedKind(), TopScreenPauseTransactionRuntime::kOpenLastPage);
    EXPECT_FALSE(session.dispatchState.startRouting.open_requested);
}

TEST_F(SessionPauseRouting, RouteActiveFromTheTitleSceneOrTheRouteDecision) {
    (void)Refresh(0);
    EXPECT_FALSE(session.dispatchState.refreshPauseRouteActive);
    // The refresh between the two writes is needed: memory holds only the current mode, so the
    // fall from 4 to 0 can be noticed only if an earlier refresh saw the 4.
    Put(0x588E3C, 4);
    (void)Refresh(0);
    Put(0x588E3C, 0);
    (void)Refresh(0);
    EXPECT_TRUE(session.dispatchState.refreshPauseRouteActive) << "armed by the fall from mode 4";
    EXPECT_EQ(session.dispatchState.refreshPauseRoute.transition_phase, 1);
}

// Same open tab and START press as in the first test, with only the top screen interface switched
// off: START stays with the guest and no request appears.
TEST_F(SessionPauseRouting, OtherProfilesRaiseNothing) {
    session.dispatchState.topScreenUiEnabled = false;
    Put(kItemsWord, 3);
    EXPECT_EQ(Refresh(kStart), kStart);
    EXPECT_EQ(Pause().RequestedKind(), 0);
}

}  // namespace
