/*
 * Drives a settings service through its cycle: staging validates a value and keeps the corrected
 * copy as pending, applying turns pending into current, and confirming turns current into the
 * value a rollback returns to. Each test builds its services afresh from the same starting value,
 * so no state passes between tests. Whole settings are compared through Flatten, while the output
 * width serves as a marker that tells which value sits in which slot.
 */
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "fast/tavro/settings/graphics_settings_service.h"
#include "settings_field_walk.h"

namespace Fast::Tavro {
namespace {

using TestFields::Flatten;

// The two material rules give the value an owned list, whose length is checked again after a move
// assignment.
GraphicsSettings Starting() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.Output.Width = 1920;
    settings.Output.Height = 1080;
    settings.Effects.Reflections.Materials.resize(2);
    settings.Effects.Reflections.Materials[0].RuleId = 1;
    settings.Effects.Reflections.Materials[1].RuleId = 2;
    return settings;
}

// Differs from Starting() only in width and antialiasing mode, so one number is enough to
// recognise it later.
GraphicsSettings Changed(std::uint32_t width) {
    GraphicsSettings settings = Starting();
    settings.Output.Width = width;
    settings.AA.Mode = AntiAliasingMode::FXAA;
    return settings;
}

TEST(GraphicsSettingsService, ANewServiceHoldsItsStartingSettings) {
    const GraphicsSettingsService service(Starting());
    EXPECT_EQ(Flatten(service.Current()), Flatten(Starting()));
    EXPECT_EQ(Flatten(service.LastKnownGood()), Flatten(Starting()));
    EXPECT_FALSE(service.Pending().has_value());
}

TEST(GraphicsSettingsService, ApplyingWithNothingStagedChangesNothing) {
    GraphicsSettingsService service(Starting());
    EXPECT_FALSE(service.ApplyPending());
    EXPECT_EQ(Flatten(service.Current()), Flatten(Starting()));
    EXPECT_FALSE(service.Pending().has_value());
}

TEST(GraphicsSettingsService, StagingKeepsTheCorrectedSettingsAndTouchesNothingElse) {
    GraphicsSettingsService service(Starting());
    // Width 100 lies below the accepted range and is raised to 320. A corrected result still
    // counts as accepted, so it is the corrected value that gets staged.
    const GraphicsSettingsValidation result =
        service.Stage(Changed(100), GraphicsCapabilities::AllAvailable());
    EXPECT_TRUE(result.Accepted());
    EXPECT_EQ(result.Settings.Output.Width, 320u);
    ASSERT_TRUE(service.Pending().has_value());
    EXPECT_EQ(service.Pending()->Output.Width, 320u);
    EXPECT_EQ(Flatten(*service.Pending()), Flatten(result.Settings));
    EXPECT_EQ(Flatten(service.Current()), Flatten(Starting()));
    EXPECT_EQ(Flatten(service.LastKnownGood()), Flatten(Starting()));
}

TEST(GraphicsSettingsService, StagingTwiceKeepsOnlyTheSecond) {
    GraphicsSettingsService service(Starting());
    service.Stage(Changed(2560), GraphicsCapabilities::AllAvailable());
    // There is one pending slot and no queue: 3840 replaces 2560, and a single apply empties the
    // slot, so the next apply returns false.
    service.Stage(Changed(3840), GraphicsCapabilities::AllAvailable());
    ASSERT_TRUE(service.ApplyPending());
    EXPECT_EQ(service.Current().Output.Width, 3840u);
    EXPECT_FALSE(service.Pending().has_value());
    EXPECT_FALSE(service.ApplyPending());
}

TEST(GraphicsSettingsService, ARejectedValidationIsReturnedButNotStaged) {
    GraphicsSettingsValidation rejected;
    rejected.Settings = Changed(4000);
    // The last member is Corrected. False marks data that could not be repaired, and one such
    // issue makes Accepted() false.
    rejected.Issues.push_back({"Graphics", "data left unread", false});
    ASSERT_FALSE(rejected.Accepted());

    GraphicsSettingsService service(Starting());
    // The validation comes back with its issue even though nothing was staged, so a caller can
    // still report why.
    const GraphicsSettingsValidation idle = service.StageValidated(rejected);
    EXPECT_EQ(idle.Issues.size(), 1u);
    EXPECT_FALSE(service.Pending().has_value());

    service.Stage(Changed(2560), GraphicsCapabilities::AllAvailable());
    // A rejection does not clear the slot either: the 2560 staged before it stays pending.
    const GraphicsSettingsValidation staged = service.StageValidated(rejected);
    EXPECT_EQ(staged.Settings.Output.Width, 4000u);
    ASSERT_TRUE(service.Pending().has_value());
    EXPECT_EQ(service.Pending()->Output.Width, 2560u);

    GraphicsSettingsValidation accepted = rejected;
    // Same settings, same message: flipping this one flag is what lets 4000 replace the pending
    // 2560.
    accepted.Issues[0].Corrected = true;
    service.StageValidated(accepted);
    EXPECT_EQ(service.Pending()->Output.Width, 4000u);
}

TEST(GraphicsSettingsService, RollbackReturnsToTheLastConfirmedSettings) {
    GraphicsSettingsService service(Starting());
    service.Stage(Changed(2560), GraphicsCapabilities::AllAvailable());
    ASSERT_TRUE(service.ApplyPending());
    EXPECT_EQ(service.Current().Output.Width, 2560u);
    // At this point 2560 is applied but unconfirmed and 3840 is pending. The rollback drops both
    // and goes back to the 1920 starting value.
    service.Stage(Changed(3840), GraphicsCapabilities::AllAvailable());
    service.Rollback();
    EXPECT_EQ(Flatten(service.Current()), Flatten(Starting()));
    EXPECT_FALSE(service.Pending().has_value());

    service.Stage(Changed(2560), GraphicsCapabilities::AllAvailable());
    ASSERT_TRUE(service.ApplyPending());
    // Confirming makes 2560 the last known good value, so the rollback below has nothing to undo.
    service.ConfirmCurrent();
    const TestFields::Flattened confirmed = Flatten(service.Current());
    EXPECT_EQ(Flatten(service.LastKnownGood()), confirmed);
    service.Rollback();
    EXPECT_EQ(Flatten(service.Current()), confirmed);
}

TEST(GraphicsSettingsService, MoveAssignmentReplacesAllThree) {
    GraphicsSettingsService service(Starting());
    service.Stage(Changed(2560), GraphicsCapabilities::AllAvailable());

    GraphicsSettingsService loaded(Changed(3840));
    // The target still has 2560 pending and the source has nothing pending, so the assignment has
    // to clear the slot as well.
    service = std::move(loaded);
    EXPECT_EQ(service.Current().Output.Width, 3840u);
    EXPECT_EQ(service.LastKnownGood().Output.Width, 3840u);
    EXPECT_EQ(service.Current().Effects.Reflections.Materials.size(), 2u);
    EXPECT_FALSE(service.Pending().has_value());

    GraphicsSettingsService staged(Starting());
    staged.Stage(Changed(1280), GraphicsCapabilities::AllAvailable());
    // The opposite direction: a pending value travels with the move, next to the 1920 of the
    // source's current settings.
    service = std::move(staged);
    ASSERT_TRUE(service.Pending().has_value());
    EXPECT_EQ(service.Pending()->Output.Width, 1280u);
    EXPECT_EQ(service.Current().Output.Width, 1920u);
}

}  // namespace
}  // namespace Fast::Tavro
