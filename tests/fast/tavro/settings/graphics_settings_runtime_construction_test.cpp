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
        EXPECT_EQ(snapshot.Revision, 1u) << c.name;
        // No configuration is read or written in this build.
        EXPECT_EQ(runtime->SaveState(), GraphicsSettingsSaveState::SessionOnly) << c.name;
        EXPECT_EQ(runtime->PresentationStatus().State, PresentationTransactionState::Idle) << c.name;
    }
}

// Runs the construction in a child with standard error in a file; returns what was written there.
std::string StandardErrorOfConstruction(const Environment& environment, GraphicsSettings& settings) {
    std::string written;
    std::FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    std::fflush(stderr);
    dup2(fileno(capture), STDERR_FILENO);
    settings = TestRuntime::Make(environment)->Snapshot();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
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
    EXPECT_EQ(outcome.output, "kept");
}

TEST(GraphicsSettingsRuntimeConstruction, TheInstanceReadsTheProcessEnvironmentOnce) {
    const tavro_test::ChildOutcome outcome = tavro_test::RunInChild([] {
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
