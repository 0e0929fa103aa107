/*
 * Builds graphics settings runtimes from given environment variables and checks the settings,
 * revision and save state they start with. Expected values are made by editing a default or
 * previously taken GraphicsSettings, and both sides go through Flatten before they are compared.
 * Overrides are applied during construction, while the trimming to what the renderer can do waits
 * for CapabilitiesPublished. Tests that capture standard error or change the process environment
 * run in a child and hand their findings back as one string, which the parent compares.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime_test_support.h"
#include "settings_field_walk.h"
#include "tavro_test/child_process.h"

namespace Fast::Tavro {
namespace {

using TestFields::Flatten;
using TestRuntime::Environment;

// One environment and the change it should make. The function receives a default-constructed
// GraphicsSettings, so a case names just the fields it sets, and an override that touches another
// field makes the comparison fail.
struct ConstructionCase {
    std::string name;
    Environment environment;
    std::function<void(GraphicsSettings&)> expected;  // applied to the defaults
};

TEST(GraphicsSettingsRuntimeConstruction, EnvironmentDecidesTheStartingSettings) {
    const auto defaults = [](GraphicsSettings&) {};
    const std::vector<ConstructionCase> cases = {
        {"nothing set", {}, defaults},
        {"a listed name without effect", {{"TAVRO_GRAPHICS_FXAA", "0"}}, defaults},
        {"MXAO debug view",
         {{"TAVRO_GRAPHICS_MXAO_DEBUG", "11"}},
         [](auto& s) {
             s.Preset = GraphicsPreset::Custom;
             s.Effects.AO.MxaoDebugView = 11;
         }},
        {"FSR and DLSS",
         {{"TAVRO_GRAPHICS_FSR", "1"}, {"TAVRO_GRAPHICS_DLSS", "1"}},
         [](auto& s) {
             s.Preset = GraphicsPreset::Custom;
             // With both upscalers asked for, DLSS wins: the mode becomes Upscaler, the provider
             // is DLSS, and the FSR request leaves no trace in the result.
             s.AA.Mode = AntiAliasingMode::Upscaler;
             s.AA.Upscaler.Provider = UpscalerProvider::DLSS;
             s.AA.Upscaler.Quality = UpscalerQuality::Quality;
         }},
        {"values that are not accepted",
         {{"TAVRO_GRAPHICS_MSAA", "3"}, {"TAVRO_GRAPHICS_RENDER_SCALE", "1.5x"}},
         defaults},
        {"safe presentation without an override", {{"CORVANE_SAFE_PRESENTATION", "crashed"}},
         defaults},
    };
    for (const ConstructionCase& c : cases) {
        const auto runtime = TestRuntime::Make(c.environment);
        GraphicsSettings expected;
        c.expected(expected);
        const VersionedGraphicsSettings snapshot = runtime->SnapshotWithRevision();
        EXPECT_EQ(Flatten(snapshot.Settings), Flatten(expected)) << c.name;
        // Overrides are part of the first revision: the case that sets four fields starts at 1
        // just as the one with nothing set.
        EXPECT_EQ(snapshot.Revision, 1u) << c.name;
        // No configuration is read or written in this build.
        EXPECT_EQ(runtime->SaveState(), GraphicsSettingsSaveState::SessionOnly) << c.name;
        // An upscaler chosen at start does not open a presentation transaction, so nothing waits
        // for the renderer to acknowledge it.
        EXPECT_EQ(runtime->PresentationStatus().State, PresentationTransactionState::Idle) << c.name;
    }
}

// Runs the construction in a child with standard error in a file; returns what was written there.
std::string StandardErrorOfConstruction(const Environment& environment, GraphicsSettings& settings) {
    std::string written;
    std::FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    // Text still buffered from before must leave through the old descriptor, or it would turn up
    // in the capture. The flush after construction does the reverse job: it gets the runtime's
    // text into the file before descriptor 2 is restored.
    std::fflush(stderr);
    dup2(fileno(capture), STDERR_FILENO);
    settings = TestRuntime::Make(environment)->Snapshot();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // Both descriptors share one file offset, which the writes have left at the end. Without the
    // rewind the first read would return EOF.
    std::rewind(capture);
    for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) {
        written.push_back(static_cast<char>(c));
    }
    std::fclose(capture);
    return written;
}

TEST(GraphicsSettingsRuntimeConstruction, SafePresentationResetsTheDisplayOfAnAdoptedCandidate) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        GraphicsSettings settings;
        const std::string written = StandardErrorOfConstruction(
            {{"TAVRO_GRAPHICS_DLSS", "1"},
             {"TAVRO_GRAPHICS_RENDER_SCALE", "2"},
             {"TAVRO_GRAPHICS_AO", "1"},
             {"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}},
            settings);
        GraphicsSettings expected;
        // The preset stays Custom and AO stays GTAO, while the DLSS and render scale 2 overrides
        // are back at their defaults. Comparing the flattened settings as a whole also catches a
        // reset that reaches too far.
        expected.Preset = GraphicsPreset::Custom;
        expected.Effects.AO.Mode = AmbientOcclusionMode::GTAO;  // not a display setting: kept
        const bool reset = Flatten(settings) == Flatten(expected);
        return written + (reset ? "reset" : "not reset");
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(outcome.output,
              "CORVANE_SAFE_PRESENTATION reason=\"the previous launch ended within its first "
              "minute\"\nreset");
}

TEST(GraphicsSettingsRuntimeConstruction, AnEmptySafePresentationValueChangesNothing) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        GraphicsSettings settings;
        const std::string written = StandardErrorOfConstruction(
            {{"TAVRO_GRAPHICS_DLSS", "1"}, {"CORVANE_SAFE_PRESENTATION", ""}}, settings);
        const bool kept = settings.AA.Upscaler.Provider == UpscalerProvider::DLSS;
        return written + (kept ? "kept" : "reset");
    });
    ASSERT_TRUE(outcome.exited);
    // An exact match: a reason line on standard error would stand in front of the word and fail
    // the test.
    EXPECT_EQ(outcome.output, "kept");
}

// Settings an override gives are taken as they are until the renderer has published what it can do;
// then the modes it cannot run are switched off or fall back (SSSR to Hi-Z), each logged under the
// variable that asked for it with its reason, and nothing else is corrected
// (the title's lighting stays Native, the AO stress values stay). Once: a capability withdrawn later
// changes nothing here.
TEST(GraphicsSettingsRuntimeConstruction, OverrideModesTheRendererCannotRunAreSwitchedOffOnceItHasPublished) {
    struct Unavailable {
        GraphicsCapability id;
        const char* reason;
    };
    struct Case {
        const char* name;
        Environment environment;
        std::vector<Unavailable> unavailable;
        std::function<void(GraphicsSettings&)> trimmed;  // applied to the settings the overrides gave
        std::vector<std::string> log;
    };
    const std::vector<Case> cases{
        {"everything available", {{"TAVRO_GRAPHICS_AO_STRESS", "1"}, {"TAVRO_GRAPHICS_HIZ", "1"}}, {},
         [](GraphicsSettings&) {}, {}},
        {"no render interface",
         {{"TAVRO_GRAPHICS_AO", "1"}, {"TAVRO_GRAPHICS_HIZ", "1"}},
         {{GraphicsCapability::NriInterop, "no device"}},
         [](GraphicsSettings& s) {
             s.Effects.AO.Mode = AmbientOcclusionMode::Off;
             s.Effects.Reflections.Mode = ReflectionMode::Off;
         },
         {"TAVRO graphics override TAVRO_GRAPHICS_AO Graphics.Effects.AO.Mode: AO requires NRI, sampled depth, normals and valid view "
          "metadata",
          "TAVRO graphics override TAVRO_GRAPHICS_HIZ Graphics.Effects.Reflections.Mode: SSR requires NRI, sampled color/depth, "
          "normal/material guides and view metadata"}},
        {"what the software device lacks",
         {{"TAVRO_GRAPHICS_AO", "1"}, {"TAVRO_GRAPHICS_SSSR", "1"}, {"TAVRO_GRAPHICS_MSAA", "8"}},
         {{GraphicsCapability::FidelityFxSssr, "not compiled in"},
          {GraphicsCapability::Msaa8x, "8x color/depth sampling is unavailable"}},
         [](GraphicsSettings& s) {
             s.AA.MsaaSamples = 4;
             s.Effects.Reflections.Mode = ReflectionMode::HiZ;
         },
         {"TAVRO graphics override TAVRO_GRAPHICS_MSAA Graphics.AA.MsaaSamples: MSAA 8x is not offered by this device: it "
          "uses 4x, the nearest count it offers",
          "TAVRO graphics override TAVRO_GRAPHICS_SSSR Graphics.Effects.Reflections.Mode: FidelityFX SSSR requires its Vulkan provider, "
          "motion vectors, temporal history and linear HDR working color; falling back to Hi-Z SSR"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestRuntime::WarningCapture log;
        const auto runtime = TestRuntime::Make(c.environment);
        const VersionedGraphicsSettings given = runtime->SnapshotWithRevision();
        ASSERT_EQ(given.Settings.Preset, GraphicsPreset::Custom);
        TestRuntime::PublishEveryCapability(*runtime);
        // Withdrawn after everything was published, since publishing afterwards would turn these
        // back on.
        for (const Unavailable& u : c.unavailable) runtime->SetCapability(u.id, false, u.reason);
        // The frustum comes with the first scene: not yet published, it switches nothing off.
        runtime->SetCapability(GraphicsCapability::ViewMetadata, false, "no perspective frustum yet");
        EXPECT_EQ(Flatten(runtime->Snapshot()), Flatten(given.Settings)) << "taken as given until then";

        runtime->CapabilitiesPublished();
        GraphicsSettings expected = given.Settings;
        // Starts from the settings the overrides gave, not from defaults, so a field corrected
        // without being listed in the case shows up as a difference.
        c.trimmed(expected);
        const VersionedGraphicsSettings trimmed = runtime->SnapshotWithRevision();
        EXPECT_EQ(Flatten(trimmed.Settings), Flatten(expected));
        EXPECT_EQ(trimmed.Settings.Effects.SurfaceLighting, SurfaceLightingMode::Native);
        // One publication makes at most one revision. Without a render interface AO and
        // reflections both go Off and two lines are logged, yet the revision rises by 1; with
        // nothing to trim it does not move.
        EXPECT_EQ(trimmed.Revision, given.Revision + (c.log.empty() ? 0 : 1));
        EXPECT_EQ(log.Take(), c.log);

        runtime->SetCapability(GraphicsCapability::NriInterop, false, "lost");
        runtime->CapabilitiesPublished();
        EXPECT_EQ(Flatten(runtime->Snapshot()), Flatten(expected));
        EXPECT_EQ(log.Take(), std::vector<std::string>{});
    }
}

TEST(GraphicsSettingsRuntimeConstruction, TheInstanceReadsTheProcessEnvironmentOnce) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
        // Set before the first Instance call, which reads it. The later change to 5 must not show,
        // so the expected output is 4.
        setenv("TAVRO_GRAPHICS_MXAO_DEBUG", "4", 1);
        GraphicsSettingsRuntime& runtime = GraphicsSettingsRuntime::Instance();
        setenv("TAVRO_GRAPHICS_MXAO_DEBUG", "5", 1);
        const bool same = &runtime == &GraphicsSettingsRuntime::Instance();
        return std::to_string(runtime.Snapshot().Effects.AO.MxaoDebugView) + (same ? " same" : "");
    });
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.output, "4 same");
}

}  // namespace
}  // namespace Fast::Tavro
