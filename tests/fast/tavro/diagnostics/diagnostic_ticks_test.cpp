/*
 * Checks the code that replays a JSON list of graphics changes, each tied to a frame number. Text
 * goes through a loader into a JSON array. A step function then takes that array, a cursor and the
 * current frame, applies at most one due step to the settings runtime and prints a line for it.
 * The fixture supplies the runtime, the cursor, a temporary file for the printed lines and a port
 * in memory that receives what the runtime stores. Tests therefore compare three results of one
 * step: the snapshot, the stored block and the line.
 */
#include "fast/tavro/diagnostics/diagnostic_ticks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/runtime_test_support.h"

namespace Fast::Tavro {
namespace {

using nlohmann::json;

// A configuration in memory that records every store.
class RecordingPort final : public GraphicsSettingsPersistencePort {
public:
    // Reports that there is nothing to load and leaves the argument untouched, so no test starts
    // from settings read through this port.
    bool LoadRoot(json&) override { return false; }
    // Only this call is recorded, so the size of the vector counts graphics stores alone and its
    // last element is the newest block.
    bool StoreGraphics(const json& block) override {
        graphics.push_back(block);
        return true;
    }
    // Presets and backups are accepted and dropped. Reporting success keeps them from looking like
    // failed saves in tests that check the save state.
    bool StoreGraphicsPresets(const json&) override { return true; }
    bool StoreGraphicsBackup(const std::string&, const json&) override { return true; }

    std::vector<json> graphics;
};

// Each test gets a fresh runtime, port, output file and cursor. The helpers share the cursor, so a
// test that moves on to another sequence has to set it back to 0 first.
class DiagnosticSequences : public ::testing::Test {
protected:
    // The default member initialisers run before this body, so the port and the clock already
    // exist when the runtime is built from them. The port has to be installed in the slot before
    // the slot is handed to the runtime.
    DiagnosticSequences() {
        GraphicsSettingsPersistencePortSlot slot;
        slot.Install(port);
        runtime = std::make_unique<GraphicsSettingsRuntime>(TestRuntime::Lookup({}), clock.Function(), slot);
        TestRuntime::PublishEveryCapability(*runtime);
    }
    // Printed() leaves a newly opened file behind, so there is one open file to close here however
    // often it was called.
    ~DiagnosticSequences() override { std::fclose(out); }

    // What the steps printed since the last call.
    std::string Printed() {
        // C streams need a flush or a reposition between writing and reading, and reading has to
        // start at the beginning because the steps left the position at the end.
        std::fflush(out);
        std::rewind(out);
        std::string text;
        char buffer[512];
        // Reads in pieces until nothing comes back, so output longer than the buffer is still
        // returned whole.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
        // A new file replaces the one just read, so the next call returns only what is printed
        // after this point.
        std::fclose(out);
        out = std::tmpfile();
        return text;
    }
    // Returns whether a step was applied. The step function advances the cursor itself, so
    // repeated calls walk through the sequence.
    bool Ao(const json& sequence, std::uint64_t frame) {
        return ApplyDueAmbientOcclusionDiagnosticStep(*runtime, sequence, next, frame, out);
    }
    bool Display(const json& sequence, std::uint64_t frame) {
        return ApplyDueDisplayDiagnosticStep(*runtime, sequence, next, frame, out);
    }
    // The block the last store wrote is the current settings.
    void ExpectPersistedCurrent() {
        // The assertion guards back(), which must not be called on an empty vector. It ends only
        // this helper; the calling test goes on with a failure recorded.
        ASSERT_FALSE(port->graphics.empty());
        EXPECT_EQ(port->graphics.back(), SerializeGraphicsSettings(runtime->Snapshot()));
    }

    // The port and the clock are declared before the runtime and are therefore destroyed after it,
    // so the function taken from the clock stays usable for the runtime's whole life.
    std::shared_ptr<RecordingPort> port = std::make_shared<RecordingPort>();
    TestRuntime::ManualClock clock;
    std::unique_ptr<GraphicsSettingsRuntime> runtime;
    std::FILE* out = std::tmpfile();
    // Index of the next step to apply, which is also the number of steps already taken.
    std::uint64_t next = 0;
};

// The message of what a load throws; "json:" and the library's message for the library's errors.
template <typename Load>
std::string LoadError(Load load, const char* text) {
    // The library's exceptions derive from std::exception and not from std::runtime_error, so each
    // handler catches its own kind whatever their order. An exception of another type escapes and
    // fails the test, and an empty result means that the load returned.
    try {
        load(text);
    } catch (const json::exception& error) {
        return std::string("json: ") + error.what();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Both loaders read every text. They share the rules for frames, which must be whole numbers above
// 0 and strictly increasing, but only the ambient occlusion loader looks at the quality. A quality
// of 2 or a missing one is therefore an error for one and fine for the other.
TEST(DiagnosticSequenceLoad, RefusesWhatTheSequencesCannotHold) {
    const std::string ao = "Invalid AO diagnostic frame/quality";
    const std::string display = "Display diagnostic frames must increase";
    // An empty prefix means the load must succeed. The quality 4294967296 is 2^32, which would
    // become the permitted value 0 if it were cut to 32 bits before the range check.
    const struct {
        const char* text;
        std::string aoError;       // a prefix
        std::string displayError;  // a prefix
    } cases[] = {
        {R"([{"frame":0,"quality":0}])", ao, display},
        {R"([{"frame":4,"quality":0},{"frame":4,"quality":1}])", ao, display},
        {R"([{"frame":4,"quality":0},{"frame":3,"quality":1}])", ao, display},
        {R"([{"frame":-1,"quality":0}])", ao, display},
        {R"([{"frame":1.5,"quality":0}])", ao, display},
        {R"([{"frame":"7","quality":0}])", ao, display},
        {R"([{"frame":1,"quality":2}])", ao, ""},
        {R"([{"frame":1,"quality":-2}])", ao, ""},
        {R"([{"frame":1,"quality":0.5}])", ao, ""},
        {R"([{"frame":1,"quality":4294967296}])", ao, ""},
        {R"([{"frame":1,"quality":"1"}])", ao, ""},
        {R"([{"frame":1}])", "json: [json.exception.out_of_range.403] key 'quality' not found", ""},
        {R"([{"quality":1}])", "json: [json.exception.out_of_range.403] key 'frame' not found",
         "json: [json.exception.out_of_range.403] key 'frame' not found"},
        {R"([3])", "json: [json.exception.type_error.304]", "json: [json.exception.type_error.304]"},
        {R"({"frame":1,"quality":1})", "AO diagnostic sequence must be an array",
         "Display diagnostic sequence must be an array"},
        {R"([{"frame":1,"quality":1})", "json: [json.exception.parse_error.101]",
         "json: [json.exception.parse_error.101]"},
        {"", "json: [json.exception.parse_error.101]", "json: [json.exception.parse_error.101]"},
        {R"([/* no */ {"frame":1,"quality":1}])", "json: [json.exception.parse_error.101]",
         "json: [json.exception.parse_error.101]"},
    };
    for (const auto& c : cases) {
        const std::string aoError = LoadError(LoadAmbientOcclusionDiagnosticSequence, c.text);
        const std::string displayError = LoadError(LoadDisplayDiagnosticSequence, c.text);
        // Comparing as many characters as the prefix has leaves the library's position details
        // out. With an empty prefix this comparison passes for any error, so the emptiness check
        // after it is what proves that nothing was thrown.
        EXPECT_EQ(aoError.substr(0, c.aoError.size()), c.aoError) << c.text << ": " << aoError;
        EXPECT_EQ(aoError.empty(), c.aoError.empty()) << c.text << ": " << aoError;
        EXPECT_EQ(displayError.substr(0, c.displayError.size()), c.displayError) << c.text << ": " << displayError;
        EXPECT_EQ(displayError.empty(), c.displayError.empty()) << c.text << ": " << displayError;
    }
}

TEST(DiagnosticSequenceLoad, AnUnsetVariableIsAnEmptySequenceAndAGoodOneLoadsWhole) {
    EXPECT_EQ(LoadAmbientOcclusionDiagnosticSequence(nullptr), json::array());
    EXPECT_EQ(LoadDisplayDiagnosticSequence(nullptr), json::array());
    // The limits that still load: quality -1 is the lowest permitted and the second frame is 2^64
    // - 1, the largest 64-bit value. The extra key has to survive, since the result is compared
    // with the whole parsed text.
    const char* text = R"([{"frame":1,"quality":-1,"note":"x"},{"frame":18446744073709551615,"quality":1}])";
    EXPECT_EQ(LoadAmbientOcclusionDiagnosticSequence(text), json::parse(text));
    EXPECT_EQ(LoadDisplayDiagnosticSequence(text), json::parse(text));
}

TEST_F(DiagnosticSequences, OneDueStepPerCallInOrder) {
    const json sequence = LoadAmbientOcclusionDiagnosticSequence(
        R"([{"frame":10,"quality":0},{"frame":11,"quality":1}])");
    // Frame 9 comes before the first step's frame 10, so nothing is applied and the cursor stays
    // at 0.
    EXPECT_FALSE(Ao(sequence, 9));
    EXPECT_EQ(next, 0u);
    // At frame 20 both steps are overdue, yet one call applies only the first. The second call
    // with the same frame applies the other.
    EXPECT_TRUE(Ao(sequence, 20));
    EXPECT_EQ(runtime->Snapshot().Effects.AO.Quality, 0);
    EXPECT_TRUE(Ao(sequence, 20));
    EXPECT_EQ(runtime->Snapshot().Effects.AO.Quality, 1);
    EXPECT_FALSE(Ao(sequence, 21));
    EXPECT_EQ(next, 2u);
    // The lines carry the frame of the call, 20, and not the steps' own 10 and 11.
    EXPECT_EQ(Printed(), "AO diagnostic: frame=20 quality=0\nAO diagnostic: frame=20 quality=1\n");
}

TEST_F(DiagnosticSequences, AmbientOcclusionStepsSetTheModeAndLevelAndPersist) {
    const json sequence = LoadAmbientOcclusionDiagnosticSequence(
        R"([{"frame":1,"quality":1},{"frame":2,"quality":0},{"frame":3,"quality":-1}])");
    // Quality -1 means off and must not reach the unsigned 8-bit level, where it would read 255.
    // The last row expects the mode Off with level 0.
    const struct {
        AmbientOcclusionMode mode;
        std::uint8_t quality;
        const char* line;
    } expected[] = {
        {AmbientOcclusionMode::GTAO, 1, "AO diagnostic: frame=1 quality=1\n"},
        {AmbientOcclusionMode::GTAO, 0, "AO diagnostic: frame=2 quality=0\n"},
        {AmbientOcclusionMode::Off, 0, "AO diagnostic: frame=3 quality=-1\n"},
    };
    std::uint64_t frame = 1;
    for (const auto& e : expected) {
        // Counted before the step so that the check below proves exactly one store for each step,
        // not merely that some store happened.
        const std::size_t stores = port->graphics.size();
        ASSERT_TRUE(Ao(sequence, frame++));
        const GraphicsSettings settings = runtime->Snapshot();
        EXPECT_EQ(settings.Preset, GraphicsPreset::Custom);
        EXPECT_EQ(settings.Effects.AO.Mode, e.mode);
        EXPECT_EQ(settings.Effects.AO.Quality, e.quality);
        EXPECT_EQ(port->graphics.size(), stores + 1);
        ExpectPersistedCurrent();
        EXPECT_EQ(Printed(), e.line);
    }
}

TEST_F(DiagnosticSequences, DisplayStepsSetWhatTheyHoldAndPrintTheMetricsBeforeThem) {
    // The metrics arrive without a scene size and the next call supplies it. The printed
    // previous_scene must show that later 640x360.
    runtime->PublishDisplayMetrics({.OutputWidth = 1280, .OutputHeight = 720, .SceneWidth = 0, .SceneHeight = 0});
    runtime->PublishSceneExtent(640, 360);
    // The keys are out of order on purpose for the expected lines: the library's default object
    // sorts its keys, so "scale" is printed last although it stands first here.
    const json sequence = LoadDisplayDiagnosticSequence(
        R"([{"scale":0.5,"frame":3,"other":[1,2]},{"width":1600,"frame":5,"mode":1,"height":900},{"frame":6}])");

    ASSERT_TRUE(Display(sequence, 3));
    GraphicsSettings settings = runtime->Snapshot();
    EXPECT_EQ(settings.Preset, GraphicsPreset::Custom);
    EXPECT_EQ(settings.RenderScale, 0.5f);
    // A step changes only the settings it names, so the width is still 1280 after a step that held
    // just a scale.
    EXPECT_EQ(settings.Output.Width, 1280u);
    ExpectPersistedCurrent();
    EXPECT_EQ(Printed(),
              "DISPLAY diagnostic frame=3 step={\"frame\":3,\"other\":[1,2],\"scale\":0.5} previous_output=1280x720 "
              "previous_scene=640x360\n");

    ASSERT_TRUE(Display(sequence, 5));
    settings = runtime->Snapshot();
    EXPECT_EQ(settings.Output.Width, 1600u);
    EXPECT_EQ(settings.Output.Height, 900u);
    EXPECT_EQ(settings.Window.Mode, GraphicsWindowMode::Borderless);
    EXPECT_EQ(settings.RenderScale, 0.5f);
    // Asked to persist; the runtime keeps a display change from the file until it is confirmed.
    EXPECT_EQ(runtime->SaveState(), GraphicsSettingsSaveState::Deferred);
    // The previous output is still 1280x720 because the line shows the published metrics, and
    // nothing has published new ones since the settings changed.
    EXPECT_EQ(Printed(),
              "DISPLAY diagnostic frame=5 step={\"frame\":5,\"height\":900,\"mode\":1,\"width\":1600} "
              "previous_output=1280x720 previous_scene=640x360\n");

    // Only "frame": the current settings again, and the line.
    runtime->PublishDisplayMetrics({.OutputWidth = 1600, .OutputHeight = 900, .SceneWidth = 800, .SceneHeight = 450});
    // The step for frame 6 is applied late, at frame 9. The line shows both numbers, the call's
    // frame first and the step's own inside the step.
    ASSERT_TRUE(Display(sequence, 9));
    EXPECT_EQ(runtime->Snapshot().Output.Width, 1600u);
    EXPECT_EQ(Printed(), "DISPLAY diagnostic frame=9 step={\"frame\":6} previous_output=1600x900 previous_scene=800x450\n");
}

// What a step's apply corrects is logged under the variable and the step's frame, not as the file's.
TEST_F(DiagnosticSequences, AStepsCorrectionsAreLoggedUnderItsVariable) {
    TestRuntime::WarningCapture log;
    // Without this capability the runtime corrects the GTAO mode that quality 1 asks for back to
    // Off, which produces the warning under test.
    runtime->SetCapability(GraphicsCapability::NriInterop, false, "no device");
    ASSERT_TRUE(Ao(LoadAmbientOcclusionDiagnosticSequence(R"([{"frame":4,"quality":1}])"), 4));
    EXPECT_EQ(runtime->Snapshot().Effects.AO.Mode, AmbientOcclusionMode::Off);
    const std::vector<std::string> lines = log.Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("TAVRO graphics CORVANE_AO_DIAGNOSTIC_SEQUENCE step at frame 4 Graphics.Effects.AO.Mode: "))
        << lines[0];
}

TEST_F(DiagnosticSequences, AConfirmingStepConfirmsAnEarlierAppliedChangeNotItsOwn) {
    // Three steps take one change through its states: the first begins it, the second confirms it
    // and the third finds nothing left to confirm.
    const json sequence = LoadDisplayDiagnosticSequence(
        R"([{"frame":1,"mode":1,"confirm":true},{"frame":2,"confirm":true},{"frame":3,"confirm":true}])");
    ASSERT_TRUE(Display(sequence, 1));
    // Its own change has only begun.
    EXPECT_EQ(runtime->PresentationStatus().State, PresentationTransactionState::Applying);
    // A change that is still pending must not reach the stored configuration.
    EXPECT_TRUE(port->graphics.empty());

    // The renderer puts it on screen; the next step confirms it and the settings are stored.
    ASSERT_TRUE(runtime->AcknowledgePresentationApplied(runtime->Snapshot()));
    // Confirmation is possible only from this state, which the acknowledgement reaches and the
    // first step alone did not.
    EXPECT_EQ(runtime->PresentationStatus().State, PresentationTransactionState::AwaitingConfirmation);
    ASSERT_TRUE(Display(sequence, 2));
    const PresentationTransactionStatus status = runtime->PresentationStatus();
    EXPECT_EQ(status.State, PresentationTransactionState::Idle);
    EXPECT_EQ(status.LastKnownGood.WindowMode, GraphicsWindowMode::Borderless);
    ExpectPersistedCurrent();
    EXPECT_EQ(runtime->SaveState(), GraphicsSettingsSaveState::Saved);

    // Nothing awaits confirmation: the step changes nothing more.
    ASSERT_TRUE(Display(sequence, 3));
    EXPECT_EQ(runtime->PresentationStatus().State, PresentationTransactionState::Idle);
    EXPECT_EQ(runtime->Snapshot().Window.Mode, GraphicsWindowMode::Borderless);
}

TEST_F(DiagnosticSequences, AValueOfTheWrongTypeThrowsWithTheStepCounted) {
    // One value of the wrong type for each kind of field: text for a number, a number for a flag
    // and null for the scale.
    for (const char* text : {R"([{"frame":1,"width":"wide"},{"frame":2}])", R"([{"frame":1,"confirm":1},{"frame":2}])",
                             R"([{"frame":1,"scale":null},{"frame":2}])"}) {
        next = 0;
        const json sequence = LoadDisplayDiagnosticSequence(text);
        EXPECT_THROW(Display(sequence, 1), json::type_error) << text;
        // The cursor moves before the values are read, so a step that throws is used up. Otherwise
        // the same step would throw again on every later frame.
        EXPECT_EQ(next, 1u) << text;
        EXPECT_EQ(Printed(), "") << text;
        EXPECT_TRUE(Display(sequence, 2)) << text;
        // Discards the second step's line, so the check for empty output in the next round sees
        // only that round's step.
        Printed();
    }
}

TEST_F(DiagnosticSequences, ANumberBeyondItsSettingThrowsInsteadOfWrapping) {
    // Each value lies outside its field's range: 1e10 is above 2^32 - 1, -1.5 is below zero once
    // cut to -1, -3e9 is below -2^31 and 1e300 is beyond the largest float. Converting such a
    // value without a check is undefined in C++.
    for (const char* text : {R"([{"frame":1,"width":1e10},{"frame":2}])", R"([{"frame":1,"height":-1.5},{"frame":2}])",
                             R"([{"frame":1,"mode":-3e9},{"frame":2}])", R"([{"frame":1,"scale":1e300},{"frame":2}])"}) {
        next = 0;
        const json sequence = LoadDisplayDiagnosticSequence(text);
        EXPECT_THROW(Display(sequence, 1), std::runtime_error) << text;
        EXPECT_EQ(next, 1u) << text;
        // The width holds its starting value, so the refused number did not reach the settings
        // even in part.
        EXPECT_EQ(runtime->Snapshot().Output.Width, 1280u) << text;
        EXPECT_EQ(Printed(), "") << text;
    }
    // A fraction inside the range is cut toward zero, as the JSON library reads it.
    next = 0;
    // The height -0.5 is cut to 0 and so is in range, unlike the -1.5 above.
    ASSERT_TRUE(Display(LoadDisplayDiagnosticSequence(R"([{"frame":1,"width":1600.9,"height":-0.5,"mode":1.7}])"), 1));
    EXPECT_EQ(runtime->Snapshot().Output.Width, 1600u);
    EXPECT_EQ(runtime->Snapshot().Window.Mode, GraphicsWindowMode::Borderless);
}

TEST_F(DiagnosticSequences, TicksWithoutTheirVariablesLeaveTheSettingsAlone) {
    // The ticks take their sequences from these variables, so the test means something only when
    // neither is set in its environment.
    ASSERT_EQ(std::getenv("CORVANE_AO_DIAGNOSTIC_SEQUENCE"), nullptr);
    ASSERT_EQ(std::getenv("CORVANE_DISPLAY_DIAGNOSTIC_SEQUENCE"), nullptr);
    // An equal revision at the end stands for unchanged settings without comparing them field by
    // field.
    const std::uint64_t revision = runtime->SnapshotWithRevision().Revision;
    for (std::uint64_t frame = 0; frame < 100; frame += 7) {
        TickAmbientOcclusionDiagnostics(*runtime, frame);
        TickDisplayDiagnostics(*runtime, frame);
    }
    EXPECT_EQ(runtime->SnapshotWithRevision().Revision, revision);
    EXPECT_TRUE(port->graphics.empty());
}

}  // namespace
}  // namespace Fast::Tavro
