/*
 * Drives the presentation transaction of a settings runtime by playing the renderer and the
 * confirmation prompt by hand. A change of window mode or output size goes from Applying to Idle,
 * by way of AwaitingConfirmation when the window mode changed, and a rejection, a rollback or an
 * expired countdown puts the last known good value back. The renderer's reports carry the settings
 * it tried, so they count only while these match the current ones. Time moves only through the
 * manual clock, which lets the countdown be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include "fast/tavro/settings/presentation_settings_value.h"
#include "runtime_test_support.h"

namespace Fast::Tavro {
namespace {

using State = PresentationTransactionState;

class GraphicsSettingsRuntimePresentation : public ::testing::Test {
protected:
    // With all capabilities present, the modes the tests ask for are stored as given. Without its
    // capability, exclusive fullscreen would come back as borderless.
    void SetUp() override { TestRuntime::PublishEveryCapability(*runtime); }

    // Starts from the current snapshot, so changes made earlier in a test, such as an AO mode,
    // carry over. The size does not: leaving out width and height asks for 1280x720 again, even
    // after a larger output was applied.
    GraphicsSettings With(GraphicsWindowMode mode, std::uint32_t width = 1280,
                          std::uint32_t height = 720) const {
        GraphicsSettings settings = runtime->Snapshot();
        settings.Preset = GraphicsPreset::Custom;  // an Authentic value keeps its default effects
        settings.Window.Mode = mode;
        settings.Output.Width = width;
        settings.Output.Height = height;
        return settings;
    }

    // Declared before the runtime because members are initialized in this order and the runtime's
    // initializer takes the clock. Destruction runs the other way round, so the clock also
    // outlives the runtime.
    TestRuntime::ManualClock clock;
    std::unique_ptr<GraphicsSettingsRuntime> runtime = TestRuntime::Make({}, clock);
};

TEST_F(GraphicsSettingsRuntimePresentation, AWindowModeChangeWaitsForTheConfirmation) {
    const GraphicsSettings before = runtime->Snapshot();
    runtime->Apply(With(GraphicsWindowMode::Borderless), true);
    // A fresh runtime stands at revision 1, and the capabilities published in SetUp do not count,
    // so the first apply gives 2.
    EXPECT_EQ(runtime->SnapshotWithRevision().Revision, 2u);
    PresentationTransactionStatus status = runtime->PresentationStatus();
    EXPECT_EQ(status.State, State::Applying);
    EXPECT_EQ(status.Target.WindowMode, GraphicsWindowMode::Borderless);

    // A report about the frame before the change is stale.
    EXPECT_FALSE(runtime->AcknowledgePresentationApplied(before));
    EXPECT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    status = runtime->PresentationStatus();
    EXPECT_EQ(status.State, State::AwaitingConfirmation);
    // The countdown waits for the prompt to be shown: until then the change waits.
    clock.Advance(60'000);
    // A full minute changes nothing here because PresentationConfirmationVisible was not called; a
    // false return means no rollback was started.
    EXPECT_FALSE(runtime->TickPresentation());
    EXPECT_EQ(runtime->PresentationStatus().State, State::AwaitingConfirmation);

    EXPECT_TRUE(runtime->ConfirmPresentation());
    status = runtime->PresentationStatus();
    EXPECT_EQ(status.State, State::Idle);
    // Confirming moves the last known good value to borderless, so a later rollback would return
    // there and no longer to windowed.
    EXPECT_EQ(status.LastKnownGood.WindowMode, GraphicsWindowMode::Borderless);
    // The first confirmation ended the transaction, so there is nothing left to confirm.
    EXPECT_FALSE(runtime->ConfirmPresentation());
    EXPECT_EQ(runtime->SaveState(), GraphicsSettingsSaveState::SessionOnly);
}

TEST_F(GraphicsSettingsRuntimePresentation, AResolutionChangeIsFinalOnceApplied) {
    // Windowed is already the starting mode, so only the size changes. Such a change skips
    // AwaitingConfirmation and is Idle right after the acknowledgement.
    runtime->Apply(With(GraphicsWindowMode::Windowed, 1920, 1080), false);
    EXPECT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    EXPECT_EQ(runtime->PresentationStatus().State, State::Idle);
    // The settings still match, but no transaction is open any more, so a repeated report is
    // turned down.
    EXPECT_FALSE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
}

TEST_F(GraphicsSettingsRuntimePresentation, ARejectionRestoresThePresentationAndKeepsTheRest) {
    // Matching settings are not enough: with no change in flight there is nothing to reject.
    EXPECT_FALSE(runtime->RejectPresentationApply(runtime->Snapshot(), "idle"));

    GraphicsSettings change = With(GraphicsWindowMode::Windowed, 1920, 1080);
    // Travels in the same apply as the new size, to show that a rejection takes back the
    // presentation part alone.
    change.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    runtime->Apply(change, true);
    // The renderer tried something else than what is current: stale.
    EXPECT_FALSE(runtime->RejectPresentationApply(With(GraphicsWindowMode::Windowed, 800, 600),
                                                  "stale"));
    EXPECT_EQ(runtime->PresentationStatus().State, State::Applying);

    // Kept as a copy because the rejection changes the current settings, and the repeated report
    // further down needs the refused ones.
    const GraphicsSettings applied = runtime->Snapshot();
    EXPECT_TRUE(runtime->RejectPresentationApply(applied, "the display refused 1920x1080"));
    const VersionedGraphicsSettings after = runtime->SnapshotWithRevision();
    // The apply made revision 2 and the accepted rejection 3. The stale report in between added
    // nothing.
    EXPECT_EQ(after.Revision, 3u);
    EXPECT_EQ(after.Settings.Output.Width, 1280u);
    EXPECT_EQ(after.Settings.Output.Height, 720u);
    EXPECT_EQ(after.Settings.Effects.AO.Mode, AmbientOcclusionMode::GTAO);
    EXPECT_EQ(runtime->PresentationStatus().State, State::Idle);
    EXPECT_EQ(runtime->LastPresentationRejection(), "the display refused 1920x1080");
    // The same report again concerns a value that is gone.
    EXPECT_FALSE(runtime->RejectPresentationApply(applied, "again"));

    // Changes that do not reach the screen keep the text; the next acknowledged one clears it.
    GraphicsSettings other = runtime->Snapshot();
    other.Effects.AO.Mode = AmbientOcclusionMode::Off;
    runtime->Apply(other, true);
    EXPECT_EQ(runtime->LastPresentationRejection(), "the display refused 1920x1080");
    runtime->Apply(With(GraphicsWindowMode::Borderless), true);
    EXPECT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    EXPECT_EQ(runtime->LastPresentationRejection(), "");
}

TEST_F(GraphicsSettingsRuntimePresentation, ARollbackOfTheRendererIsAcknowledgedWithTheOldValue) {
    const GraphicsSettings before = runtime->Snapshot();
    runtime->Apply(With(GraphicsWindowMode::ExclusiveFullscreen, 1920, 1080), true);
    // The rollback below needs the change to be on screen and unconfirmed, so a failure here ends
    // the test.
    ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    EXPECT_TRUE(runtime->RollbackPresentation());
    EXPECT_EQ(runtime->PresentationStatus().State, State::RollingBack);
    // The settings hold the old presentation as soon as the rollback starts, while the state stays
    // RollingBack until the renderer reports it as shown.
    EXPECT_EQ(GetPresentationSettings(runtime->Snapshot()), GetPresentationSettings(before));
    // The apply gives 2 and the rollback 3; the acknowledgement between them is not a change of
    // settings and adds nothing.
    EXPECT_EQ(runtime->SnapshotWithRevision().Revision, 3u);
    EXPECT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    EXPECT_EQ(runtime->PresentationStatus().State, State::Idle);
    EXPECT_FALSE(runtime->RollbackPresentation());
}

// The renderer could not show the old value either: the rollback ends on it with the reason kept,
// instead of waiting for an acknowledgement that never comes.
TEST_F(GraphicsSettingsRuntimePresentation, ARollbackTheRendererCannotApplyEndsWithItsReason) {
    const GraphicsSettings before = runtime->Snapshot();
    runtime->Apply(With(GraphicsWindowMode::ExclusiveFullscreen, 1920, 1080), true);
    ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    ASSERT_TRUE(runtime->RollbackPresentation());
    // During a rollback the current snapshot is the old value, so this report matches and is
    // accepted. Passing the fullscreen settings would make it stale.
    EXPECT_TRUE(runtime->RejectPresentationApply(runtime->Snapshot(), "no such mode"));
    EXPECT_EQ(runtime->PresentationStatus().State, State::Idle);
    EXPECT_EQ(runtime->LastPresentationRejection(), "no such mode");
    EXPECT_EQ(GetPresentationSettings(runtime->Snapshot()), GetPresentationSettings(before));
}

TEST_F(GraphicsSettingsRuntimePresentation, AnUnconfirmedChangeExpiresOnceThePromptWasShown) {
    runtime->Apply(With(GraphicsWindowMode::Borderless), true);
    ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    // Starts the countdown of 15,000 ms. After 14,999 ms one millisecond is left and a tick does
    // nothing; one more brings it to zero.
    runtime->PresentationConfirmationVisible();
    clock.Advance(14'999);
    EXPECT_FALSE(runtime->TickPresentation());
    EXPECT_EQ(runtime->PresentationStatus().RemainingMs, 1u);
    clock.Advance(1);
    // The tick itself starts the rollback and returns true. The windowed mode is back in the
    // settings at once, but the renderer still has to acknowledge it.
    EXPECT_TRUE(runtime->TickPresentation());
    EXPECT_EQ(runtime->Snapshot().Window.Mode, GraphicsWindowMode::Windowed);
    EXPECT_EQ(runtime->PresentationStatus().State, State::RollingBack);
}

// Exclusive fullscreen was shown and confirmed, then its capability went away: returning to it
// gives borderless, and the transaction must wait for that, not for a value the settings lack.
TEST_F(GraphicsSettingsRuntimePresentation, ARollbackToAValueThatLostItsCapabilityEndsOnTheCorrection) {
    // Leaves exclusive fullscreen as the last known good value, a windowed change in state
    // Applying, and the capability gone. The lambda has to return void because the ASSERT macros
    // leave it with a plain return.
    const auto confirmExclusive = [&] {
        // Offered anew on each call, since the previous call ended by withdrawing it and the apply
        // below would otherwise be corrected.
        runtime->SetCapability(GraphicsCapability::ExclusiveFullscreen, true, "");
        runtime->Apply(With(GraphicsWindowMode::ExclusiveFullscreen, 1920, 1080), true);
        ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
        ASSERT_TRUE(runtime->ConfirmPresentation());
        runtime->Apply(With(GraphicsWindowMode::Windowed, 1920, 1080), true);
        // Withdrawn only after the windowed change was applied, so the current settings are
        // unaffected and only the value to return to has lost its support.
        runtime->SetCapability(GraphicsCapability::ExclusiveFullscreen, false, "not offered");
    };
    // The snapshot acknowledged here is the corrected one. If the transaction still waited for
    // exclusive fullscreen, the report would not match and the state would stay RollingBack.
    const auto expectAtRestOnBorderless = [&] {
        EXPECT_EQ(runtime->PresentationStatus().State, State::RollingBack);
        EXPECT_EQ(runtime->Snapshot().Window.Mode, GraphicsWindowMode::Borderless);
        EXPECT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
        const PresentationTransactionStatus status = runtime->PresentationStatus();
        EXPECT_EQ(status.State, State::Idle);
        // The correction becomes the last known good value too, so a later rollback does not aim
        // at exclusive fullscreen again.
        EXPECT_EQ(status.LastKnownGood, GetPresentationSettings(runtime->Snapshot()));
    };

    confirmExclusive();
    // First way back: the windowed change is refused while still Applying. A rejection that
    // restores an unchanged old value ends Idle at once, but this one goes to RollingBack because
    // borderless must be acknowledged first.
    EXPECT_TRUE(runtime->RejectPresentationApply(runtime->Snapshot(), "the display refused"));
    expectAtRestOnBorderless();

    confirmExclusive();
    // Second way back: the windowed change is shown first, then rolled back while it waits for its
    // confirmation.
    ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    EXPECT_TRUE(runtime->RollbackPresentation());
    expectAtRestOnBorderless();
}

}  // namespace
}  // namespace Fast::Tavro
