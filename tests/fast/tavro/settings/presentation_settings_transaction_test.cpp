/*
 * Drives a display change through its states: Begin names a target, MarkApplied reports what
 * reached the screen, and the change then either becomes the last known good value at once or
 * waits for Confirm under a countdown. Expiry or RequestRollback turns the transaction back
 * towards the last known good value, and a further MarkApplied or CompleteRollback ends it. The
 * tests pass every clock reading in as an argument, so no test sleeps. The first two tests cover
 * the value itself: how it is copied to and from the settings, and which changes need a
 * confirmation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fast/tavro/settings/presentation_settings_transaction.h"

namespace Fast::Tavro {
namespace {

using State = PresentationTransactionState;
using Mode = GraphicsWindowMode;

constexpr std::uint32_t kTimeout = 15000;
// The largest clock reading. An Advance to it that returns false shows that no countdown is
// running, since any deadline would have been reached.
constexpr std::uint64_t kLatest = std::numeric_limits<std::uint64_t>::max();

const PresentationSettingsValue kWindowed{Mode::Windowed, 1280, 720, true};
// Differs from kWindowed in size alone, as kWindowedNoVSync does in its last member alone, so a
// case that uses either one tests a single kind of change.
const PresentationSettingsValue kWindowedLarge{Mode::Windowed, 1920, 1080, true};
const PresentationSettingsValue kWindowedNoVSync{Mode::Windowed, 1280, 720, false};
const PresentationSettingsValue kBorderless{Mode::Borderless, 1920, 1080, true};
const PresentationSettingsValue kBorderlessLarge{Mode::Borderless, 2560, 1440, true};
const PresentationSettingsValue kExclusive{Mode::ExclusiveFullscreen, 1920, 1080, true};
const PresentationSettingsValue kExclusiveLarge{Mode::ExclusiveFullscreen, 2560, 1440, true};

// Compares the whole status at one clock reading. The target here is the one in the status, which
// keeps the requested value during a rollback, while transaction.Target() then gives the value to
// apply next; tests that care check both.
void ExpectStatus(const PresentationSettingsTransaction& transaction, std::uint64_t nowMs,
                  State state, const PresentationSettingsValue& target,
                  const PresentationSettingsValue& lastKnownGood, std::uint32_t remainingMs) {
    const PresentationTransactionStatus status = transaction.Status(nowMs);
    EXPECT_EQ(status.State, state);
    EXPECT_EQ(status.Target, target);
    EXPECT_EQ(status.LastKnownGood, lastKnownGood);
    EXPECT_EQ(status.RemainingMs, remainingMs);
}

TEST(PresentationSettingsValue, MovesInAndOutOfTheSettingsByItsFourFields) {
    GraphicsSettings settings;
    // Display and refresh rate are not part of the value. They are set beforehand to show that
    // writing the value leaves them alone.
    settings.Window.Display = 2;
    settings.Output.RefreshRate = 144;
    SetPresentationSettings(settings, kExclusive);
    EXPECT_EQ(settings.Window.Mode, Mode::ExclusiveFullscreen);
    EXPECT_EQ(settings.Output.Width, 1920u);
    EXPECT_EQ(settings.Output.Height, 1080u);
    EXPECT_EQ(settings.Window.Display, 2u);
    EXPECT_EQ(settings.Output.RefreshRate, 144u);
    EXPECT_EQ(GetPresentationSettings(settings), kExclusive);
    EXPECT_EQ(GetPresentationSettings(GraphicsSettings{}), PresentationSettingsValue{});
}

TEST(PresentationSettingsValue, ConfirmationIsAskedForFullscreenAndModeChanges) {
    struct Case {
        PresentationSettingsValue current;
        PresentationSettingsValue target;
        bool confirm;
    };
    // A confirmation is needed when the target is exclusive fullscreen or the mode differs. Size
    // or the last member alone does not ask for one outside exclusive fullscreen, yet exclusive to
    // the very same exclusive value does.
    const Case cases[] = {
        {kWindowed, kWindowedNoVSync, false},  {kWindowed, kWindowedLarge, false},
        {kBorderless, kBorderlessLarge, false}, {kWindowed, kBorderless, true},
        {kBorderless, kWindowed, true},        {kWindowed, kExclusive, true},
        {kExclusive, kExclusiveLarge, true},   {kExclusive, kExclusive, true},
        {kExclusive, kBorderless, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RequiresPresentationConfirmation(c.current, c.target), c.confirm)
            << static_cast<int>(c.current.WindowMode) << " to "
            << static_cast<int>(c.target.WindowMode);
    }
}

TEST(PresentationSettingsTransaction, StartsIdleAndIgnoresAChangeToTheCurrentValue) {
    PresentationSettingsTransaction transaction(kTimeout);
    ExpectStatus(transaction, 0, State::Idle, {}, {}, 0);
    // A refused Begin stores nothing: the status still holds default values afterwards, not
    // kWindowed.
    EXPECT_FALSE(transaction.Begin(kWindowed, kWindowed));
    ExpectStatus(transaction, 0, State::Idle, {}, {}, 0);
    // The reported value equals the default target, so it is the idle state, not a mismatch, that
    // refuses it.
    EXPECT_FALSE(transaction.MarkApplied({}, 0, false));
    EXPECT_FALSE(transaction.Confirm());
    EXPECT_FALSE(transaction.RequestRollback());
    EXPECT_FALSE(transaction.Advance(kLatest));
    EXPECT_FALSE(transaction.ConfirmationVisible(0));
}

TEST(PresentationSettingsTransaction, AChangeWithoutConfirmationIsGoodOnceApplied) {
    for (const PresentationSettingsValue& target : {kWindowedNoVSync, kWindowedLarge}) {
        PresentationSettingsTransaction transaction(kTimeout);
        ASSERT_TRUE(transaction.Begin(kWindowed, target));
        ExpectStatus(transaction, 10, State::Applying, target, kWindowed, 0);
        EXPECT_EQ(transaction.Target(), target);
        // Neither target changes the mode, so the apply goes straight to Idle and the target
        // becomes the value that a later rollback would return to.
        ASSERT_TRUE(transaction.MarkApplied(target, 10, false));
        ExpectStatus(transaction, 10, State::Idle, target, target, 0);
        EXPECT_EQ(transaction.LastKnownGood(), target);
    }
}

TEST(PresentationSettingsTransaction, AStaleReportIsRefusedAndChangesNothing) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kWindowed, kExclusive));
    // A report counts only when it names the value now being applied. This one names the old
    // value, so the change stays in Applying.
    EXPECT_FALSE(transaction.MarkApplied(kWindowed, 10, false));
    ExpectStatus(transaction, 10, State::Applying, kExclusive, kWindowed, 0);

    ASSERT_TRUE(transaction.RequestRollback());
    // After the rollback request the awaited value is kWindowed. A late report of kExclusive, the
    // value asked for first, must not end the rollback or start a countdown.
    EXPECT_FALSE(transaction.MarkApplied(kExclusive, 20, false));
    ExpectStatus(transaction, 20, State::RollingBack, kExclusive, kWindowed, 0);
    EXPECT_EQ(transaction.Target(), kWindowed);
    ASSERT_TRUE(transaction.MarkApplied(kWindowed, 30, false));
    ExpectStatus(transaction, 30, State::Idle, kWindowed, kWindowed, 0);
}

TEST(PresentationSettingsTransaction, FullscreenIsConfirmedBeforeTheCountdownEnds) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kWindowed, kExclusive));
    ASSERT_TRUE(transaction.MarkApplied(kExclusive, 1000, false));
    ExpectStatus(transaction, 1000, State::AwaitingConfirmation, kExclusive, kWindowed, kTimeout);
    // The deadline is 1000 + 15000 = 16000, so 10000 ms are left at 6000.
    ExpectStatus(transaction, 6000, State::AwaitingConfirmation, kExclusive, kWindowed, 10000);
    // A running countdown is never restarted.
    EXPECT_FALSE(transaction.ConfirmationVisible(6000));
    EXPECT_FALSE(transaction.Advance(15999));
    ASSERT_TRUE(transaction.Confirm());
    // Confirm moves the last known good value to kExclusive and drops the deadline, which is why
    // the Advance below finds nothing to expire.
    ExpectStatus(transaction, 7000, State::Idle, kExclusive, kExclusive, 0);
    EXPECT_FALSE(transaction.Advance(kLatest));
}

TEST(PresentationSettingsTransaction, AnUnconfirmedChangeExpiresIntoARollback) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kWindowed, kBorderless));
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 1000, false));
    EXPECT_FALSE(transaction.Advance(15999));
    // Reading the status never expires a change. At 16000 nothing remains, but the state moves on
    // only when Advance is called, and it does so at the deadline itself, not one tick later.
    ExpectStatus(transaction, 16000, State::AwaitingConfirmation, kBorderless, kWindowed, 0);
    ASSERT_TRUE(transaction.Advance(16000));
    ExpectStatus(transaction, 16000, State::RollingBack, kBorderless, kWindowed, 0);
    EXPECT_EQ(transaction.Target(), kWindowed);
    // Once the rollback has begun it is too late to confirm, and a second request has nothing to
    // start.
    EXPECT_FALSE(transaction.Confirm());
    EXPECT_FALSE(transaction.RequestRollback());
    // Borderless to windowed is a mode change, yet the way back asks for no confirmation;
    // otherwise an unattended rollback could itself expire.
    ASSERT_TRUE(transaction.MarkApplied(kWindowed, 16010, false));
    ExpectStatus(transaction, 16010, State::Idle, kWindowed, kWindowed, 0);
}

TEST(PresentationSettingsTransaction, ADeferredCountdownNeverExpiresBeforeThePromptShows) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kBorderless, kExclusiveLarge));
    // The last argument holds the countdown back until ConfirmationVisible. Until then the full
    // timeout is reported at any clock reading and no Advance can expire the change.
    ASSERT_TRUE(transaction.MarkApplied(kExclusiveLarge, 1000, true));
    ExpectStatus(transaction, 1000, State::AwaitingConfirmation, kExclusiveLarge, kBorderless,
                 kTimeout);
    EXPECT_FALSE(transaction.Advance(kLatest));
    ExpectStatus(transaction, kLatest, State::AwaitingConfirmation, kExclusiveLarge, kBorderless,
                 kTimeout);

    // The countdown runs from this call, not from the apply at 1000: 50000 + 15000 = 65000. The
    // refused second call leaves that deadline in place, so 5000 ms remain at 60000.
    ASSERT_TRUE(transaction.ConfirmationVisible(50000));
    EXPECT_FALSE(transaction.ConfirmationVisible(60000));
    ExpectStatus(transaction, 60000, State::AwaitingConfirmation, kExclusiveLarge, kBorderless,
                 5000);
    ASSERT_TRUE(transaction.Advance(65000));
    EXPECT_EQ(transaction.Status(65000).State, State::RollingBack);
}

TEST(PresentationSettingsTransaction, FullscreenToFullscreenAtAnotherSizeIsConfirmedToo) {
    PresentationSettingsTransaction transaction(kTimeout);
    // Only the size differs. Between two borderless values this would pass without a prompt.
    ASSERT_TRUE(transaction.Begin(kExclusive, kExclusiveLarge));
    ASSERT_TRUE(transaction.MarkApplied(kExclusiveLarge, 0, false));
    EXPECT_EQ(transaction.Status(0).State, State::AwaitingConfirmation);
}

TEST(PresentationSettingsTransaction, ASecondChangeKeepsTheFirstChangesLastKnownGood) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kWindowed, kExclusive));
    ASSERT_TRUE(transaction.MarkApplied(kExclusive, 1000, false));
    // Begun from what is on screen now; the way back still leads to the windowed value.
    ASSERT_TRUE(transaction.Begin(kExclusive, kBorderless));
    ExpectStatus(transaction, 2000, State::Applying, kBorderless, kWindowed, 0);
    // The new change gets a countdown of its own, with the full 15000 ms from 2000 and nothing
    // carried over from the first deadline of 16000.
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 2000, false));
    ExpectStatus(transaction, 2000, State::AwaitingConfirmation, kBorderless, kWindowed, kTimeout);

    // A change back to the good value is a rollback at once, with the countdown cleared.
    ASSERT_TRUE(transaction.Begin(kBorderless, kWindowed));
    ExpectStatus(transaction, 3000, State::RollingBack, kWindowed, kWindowed, 0);
    EXPECT_FALSE(transaction.Advance(kLatest));
    // Reporting the good value finishes this rollback like a requested one, with no prompt.
    ASSERT_TRUE(transaction.MarkApplied(kWindowed, 3000, false));
    EXPECT_EQ(transaction.Status(3000).State, State::Idle);
}

TEST(PresentationSettingsTransaction, ARollbackCanBeRedirectedAndCompleted) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kWindowed, kBorderless));
    ASSERT_TRUE(transaction.RequestRollback());
    // Begin is accepted in the middle of a rollback and turns it into a normal change; kWindowed
    // remains the value to return to.
    ASSERT_TRUE(transaction.Begin(kWindowed, kExclusive));
    ExpectStatus(transaction, 0, State::Applying, kExclusive, kWindowed, 0);

    ASSERT_TRUE(transaction.MarkApplied(kExclusive, 0, false));
    ASSERT_TRUE(transaction.RequestRollback());
    ExpectStatus(transaction, 0, State::RollingBack, kExclusive, kWindowed, 0);
    // Ends the rollback without a report of an applied value. Both the target and the last known
    // good value are kWindowed afterwards.
    transaction.CompleteRollback();
    ExpectStatus(transaction, 0, State::Idle, kWindowed, kWindowed, 0);
    EXPECT_EQ(transaction.Target(), kWindowed);
}

TEST(PresentationSettingsTransaction, ADeadlineNearTheTopOfTheClockSaturates) {
    PresentationSettingsTransaction transaction(kTimeout);
    ASSERT_TRUE(transaction.Begin(kWindowed, kExclusive));
    // Adding 15000 to this reading would wrap around to 14899, a deadline already long past. The
    // deadline stops at the largest reading instead, so 100 ms remain and the change can still
    // expire.
    ASSERT_TRUE(transaction.MarkApplied(kExclusive, kLatest - 100, false));
    ExpectStatus(transaction, kLatest - 100, State::AwaitingConfirmation, kExclusive, kWindowed,
                 100);
    EXPECT_FALSE(transaction.Advance(kLatest - 1));
    EXPECT_TRUE(transaction.Advance(kLatest));
}

TEST(PresentationSettingsTransaction, RemainingTimeNeverExceeds32Bits) {
    PresentationSettingsTransaction transaction(std::numeric_limits<std::uint32_t>::max());
    ASSERT_TRUE(transaction.Begin(kWindowed, kExclusive));
    // The deadline is 2^40 + 2^32 - 1. Seen from reading 0 that is more than 32 bits can hold, so
    // the largest 32-bit value is expected.
    ASSERT_TRUE(transaction.MarkApplied(kExclusive, 1ull << 40, false));
    // A reading from before the countdown started.
    EXPECT_EQ(transaction.Status(0).RemainingMs, std::numeric_limits<std::uint32_t>::max());
}

TEST(PresentationSettingsTransaction, ATimeoutOfZeroActsAsOne) {
    PresentationSettingsTransaction transaction(0);
    ASSERT_TRUE(transaction.Begin(kWindowed, kBorderless));
    // With a timeout of 1 the prompt outlives the reading at which it appears: shown at 0, it
    // survives Advance(0) and expires at 1.
    ASSERT_TRUE(transaction.MarkApplied(kBorderless, 0, true));
    EXPECT_EQ(transaction.Status(0).RemainingMs, 1u);
    ASSERT_TRUE(transaction.ConfirmationVisible(0));
    EXPECT_EQ(transaction.Status(0).RemainingMs, 1u);
    EXPECT_FALSE(transaction.Advance(0));
    EXPECT_TRUE(transaction.Advance(1));
}

}  // namespace
}  // namespace Fast::Tavro
