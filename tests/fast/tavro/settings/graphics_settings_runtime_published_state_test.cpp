/*
 * Publishes display metrics, capabilities and a provider status to a runtime and reads them back,
 * then follows one applied change through its revision and save state. The scene extent is
 * published apart from the output metrics and belongs to the output it was measured for, so the
 * order of the two calls matters. Each test makes its own runtime, so no state passes between
 * them.
 */
#include <gtest/gtest.h>

#include "runtime_test_support.h"

namespace Fast::Tavro {
namespace {

// Leaves the scene extent unset. Whatever extent is read back after publishing this value was
// therefore kept or cleared by the runtime, not passed in here.
GraphicsDisplayMetrics Output(std::uint32_t width, std::uint32_t height, float scale) {
    GraphicsDisplayMetrics metrics;
    metrics.OutputWidth = width;
    metrics.OutputHeight = height;
    metrics.RenderScale = scale;
    metrics.WindowMode = GraphicsWindowMode::Borderless;
    return metrics;
}

TEST(GraphicsSettingsRuntimePublishedState, TheSceneExtentLastsWhileTheOutputStaysTheSame) {
    const auto runtime = TestRuntime::Make();
    const GraphicsDisplayMetrics initial = runtime->DisplayMetrics();
    // Before the first publication the output is empty, but the scale is already 1, not 0.
    EXPECT_EQ(initial.OutputWidth, 0u);
    EXPECT_EQ(initial.RenderScale, 1.0f);

    runtime->PublishDisplayMetrics(Output(1920, 1080, 1.0f));
    runtime->PublishSceneExtent(1600, 960);
    // Publishing equal metrics again, as happens when nothing changed between frames, must not
    // wipe the 1600x960 scene extent.
    runtime->PublishDisplayMetrics(Output(1920, 1080, 1.0f));
    GraphicsDisplayMetrics metrics = runtime->DisplayMetrics();
    EXPECT_EQ(metrics.SceneWidth, 1600u);
    EXPECT_EQ(metrics.SceneHeight, 960u);
    EXPECT_EQ(metrics.WindowMode, GraphicsWindowMode::Borderless);

    struct Change {
        const char* name;
        GraphicsDisplayMetrics metrics;
    };
    // Each entry differs from 1920x1080 at scale 1 in one field, so a comparison that forgot that
    // field would fail under its name.
    for (const Change& change : {Change{"width", Output(1280, 1080, 1.0f)},
                                 Change{"height", Output(1920, 720, 1.0f)},
                                 Change{"render scale", Output(1920, 1080, 1.5f)}}) {
        // The previous round left another output behind, so the common one is set first. The scene
        // extent has to follow it, because this change of output would clear an extent published
        // earlier.
        runtime->PublishDisplayMetrics(Output(1920, 1080, 1.0f));
        runtime->PublishSceneExtent(1600, 960);
        runtime->PublishDisplayMetrics(change.metrics);
        metrics = runtime->DisplayMetrics();
        EXPECT_EQ(metrics.SceneWidth, 0u) << change.name;
        EXPECT_EQ(metrics.SceneHeight, 0u) << change.name;
    }
}

TEST(GraphicsSettingsRuntimePublishedState, PublishedValuesComeBackAsCopies) {
    const auto runtime = TestRuntime::Make();
    EXPECT_FALSE(runtime->Capabilities().Has(GraphicsCapability::Mxao));
    // An unavailable capability can still carry a reason, which is read back through Get while Has
    // stays false.
    runtime->SetCapability(GraphicsCapability::Mxao, false, "module missing");
    runtime->SetCapability(GraphicsCapability::Cacao, true, "");
    const GraphicsCapabilities capabilities = runtime->Capabilities();
    EXPECT_EQ(capabilities.Get(GraphicsCapability::Mxao).reason, "module missing");
    EXPECT_TRUE(capabilities.Has(GraphicsCapability::Cacao));

    EXPECT_EQ(runtime->GlobalIlluminationStatus().Mode, GlobalIlluminationMode::Off);
    runtime->PublishGlobalIlluminationStatus(
        {GlobalIlluminationMode::ScreenSpaceGI, false, "experimental, not part of this build"});
    const GlobalIlluminationProviderStatus status = runtime->GlobalIlluminationStatus();
    EXPECT_EQ(status.Mode, GlobalIlluminationMode::ScreenSpaceGI);
    EXPECT_FALSE(status.Available);
    EXPECT_EQ(status.Reason, "experimental, not part of this build");
}

TEST(GraphicsSettingsRuntimePublishedState, AnAppliedChangeGrowsTheRevisionAndStaysWithTheSession) {
    const auto runtime = TestRuntime::Make();
    GraphicsSettings settings = runtime->Snapshot();
    settings.Preset = GraphicsPreset::Custom;
    settings.Camera.FovMultiplier = 9.0f;  // corrected, still applied
    const GraphicsSettingsValidation validation = runtime->Apply(settings, true);
    // A value out of range is corrected, not refused: the apply counts as accepted and the result
    // holds the corrected settings.
    EXPECT_TRUE(validation.Accepted());
    const VersionedGraphicsSettings snapshot = runtime->SnapshotWithRevision();
    EXPECT_EQ(snapshot.Revision, 2u);
    // Compared with the value the validation returned, not with 9, so the test does not depend on
    // where the limit lies.
    EXPECT_EQ(snapshot.Settings.Camera.FovMultiplier, validation.Settings.Camera.FovMultiplier);
    EXPECT_TRUE(runtime->RetrySave());
    runtime->SavePending();
    // Neither the retry, which reports success, nor the pending save moves the state away from
    // SessionOnly for this runtime.
    EXPECT_EQ(runtime->SaveState(), GraphicsSettingsSaveState::SessionOnly);
}

}  // namespace
}  // namespace Fast::Tavro
