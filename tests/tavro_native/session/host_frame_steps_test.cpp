/*
 * Checks the decisions a host takes around a frame: which savestate requests the pressed keys
 * make, when a button toggles the settings, when a policy counts as changed, when a frame must
 * begin synchronously, and how scheduled graphics changes are applied. The first tests are tables
 * of cases run through functions whose results follow from their arguments. The schedule tests
 * pass a set of callbacks to ApplyDueGraphicsScheduleSteps, which merges a due step into the
 * serialized settings, decodes the result and applies it. Most of them replace those callbacks
 * with lambdas, so no shared settings change, and compare the printed text exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fast/tavro/settings/runtime_test_support.h"
#include "fast/window/window_key_hold.h"
#include "tavro_native/launcher/harness/graphics_settings_schedule.h"
#include "tavro_native/session/host_frame_steps.h"

namespace {

using TavroA32Window::ApplyDueGraphicsScheduleSteps;
using TavroA32Window::FramebufferBeginKey;
using TavroA32Window::GraphicsScheduleOperations;
using TavroA32Window::ResolveSavestateHotkeys;
using TavroNativeGame::SavestateRequestKind;

// Each press since the last frame asks once, let go again or not (a zero-length tap is a press), in the
// order made, with the Shift held at that press; other keys ask nothing.
TEST(SavestateHotkeys, EveryPressOfAFrameAsksOnceInItsOrder) {
    using Fast::WindowKeyPress;
    using TavroA32Window::kLoadStateKey;
    using TavroA32Window::kSaveStateKey;
    // The path is not part of the expectation because a hotkey request leaves it empty, which the
    // loop checks by itself.
    struct Asked {
        SavestateRequestKind kind;
        bool withSettings;
    };
    struct Case {
        const char* name;
        std::vector<WindowKeyPress> presses;
        std::vector<Asked> asked;
    };
    constexpr SavestateRequestKind kSave = SavestateRequestKind::Save;
    constexpr SavestateRequestKind kLoad = SavestateRequestKind::Load;
    const Case cases[] = {
        {"none", {}, {}},
        {"F5", {{kSaveStateKey, false}}, {{kSave, false}}},
        {"Shift+F8", {{kLoadStateKey, true}}, {{kLoad, true}}},
        {"three F5", {{kSaveStateKey, false}, {kSaveStateKey, false}, {kSaveStateKey, false}},
         {{kSave, false}, {kSave, false}, {kSave, false}}},
        {"F5 then F8", {{kSaveStateKey, false}, {kLoadStateKey, false}}, {{kSave, false}, {kLoad, false}}},
        {"F8 then Shift+F5", {{kLoadStateKey, false}, {kSaveStateKey, true}}, {{kLoad, false}, {kSave, true}}},
        {"A, Shift, F5", {{0x1E, false}, {0x2A, false}, {kSaveStateKey, true}}, {{kSave, true}}},
    };
    // Each row runs twice, with the capture flag off and then on. The second pass must give
    // nothing even for rows that ask three times, so the flag outranks the presses.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TavroNativeGame::SavestateRequest> requests = ResolveSavestateHotkeys(c.presses, false);
        // Stops the test on a count mismatch, since the loop below uses the same index for both
        // lists and would read past the shorter one.
        ASSERT_EQ(requests.size(), c.asked.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].kind, c.asked[i].kind) << i;
            EXPECT_EQ(requests[i].withSettings, c.asked[i].withSettings) << i;
            EXPECT_TRUE(requests[i].path.empty());
        }
        // A binding capture has the keys: nothing is asked.
        EXPECT_TRUE(ResolveSavestateHotkeys(c.presses, true).empty());
    }
}

// A press that cannot act says why: a save before the title runs, or any press while a request waits.
TEST(SavestateHotkeys, APressThatCannotActSaysWhy) {
    using TavroNativeGame::SavestateRequest;
    const SavestateRequest save{SavestateRequestKind::Save, false, {}};
    const SavestateRequest load{SavestateRequestKind::Load, false, {}};
    // The three inputs of the refusal: the request pressed, whether the guest is still held, and
    // the kind of a request already waiting, if there is one.
    struct Case {
        const SavestateRequest* request;
        bool guestHeld;
        std::optional<SavestateRequestKind> waiting;
        const char* said;  // null: it acts
    };
    // Holding the guest blocks a save but not a load, so the same flag gives a message in one row
    // and none in another. With a request waiting, the text opens with the pressed kind and ends
    // with the waiting one: a load pressed during a save says "Load state: a save is running".
    const Case cases[] = {
        {&save, false, std::nullopt, nullptr},
        {&load, false, std::nullopt, nullptr},
        {&load, true, std::nullopt, nullptr},
        {&save, true, std::nullopt, "Save state: not yet, the game is still starting"},
        {&save, false, SavestateRequestKind::Save, "Save state: a save is running"},
        {&load, false, SavestateRequestKind::Save, "Load state: a save is running"},
        {&save, false, SavestateRequestKind::Load, "Save state: a load is running"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::optional<std::string> said = TavroA32Window::SavestateHotkeyRefusal(*c.request, c.guestHeld, c.waiting);
        if (c.said == nullptr) {
            EXPECT_FALSE(said) << "case " << index << ": " << said.value_or("");
        } else {
            // A missing refusal is compared as "(acts)", so a press that wrongly goes through
            // fails with readable text instead of reading an empty optional.
            EXPECT_EQ(said.value_or("(acts)"), c.said) << "case " << index;
        }
        ++index;
    }
}

// Two results are checked for each frame: the return value, which says whether to toggle, and the
// frame's buttons, from which the settings button is removed whenever the profile is halvoric,
// even while a capture suppresses the toggle.
TEST(SettingsButton, HalvoricTakesTheButtonOutOfTheFrameAndTogglesOnItsPressEdge) {
    constexpr std::uint32_t kA = 0x1;
    struct Case {
        const char* name;
        bool halvoric;
        bool captureIdle;
        // One entry per simulated frame. Both lists need the same length, because the loop runs
        // over downs and indexes toggles with it.
        std::vector<bool> downs;
        std::vector<bool> toggles;
        bool removed;
    };
    const Case cases[] = {
        {"halvoric press, hold, release, press", true, true, {true, true, false, true}, {true, false, false, true}, true},
        {"halvoric during a binding capture", true, false, {true, false, true}, {false, false, false}, true},
        {"other profiles keep START for the guest", false, true, {true, false, true}, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Carries the button's last state from frame to frame, which is what makes an edge
        // visible. It starts released for each case, so for down, down, up, down the toggles fall
        // on the first and fourth frames only.
        bool held = false;
        for (std::size_t i = 0; i < c.downs.size(); ++i) {
            TavroNativeGame::NativeA32InputFrame frame;
            // The second button stays down throughout, to show that taking out the settings button
            // leaves the other bits alone.
            frame.buttons = kA | (c.downs[i] ? TavroA32Window::kSettingsButton : 0u);
            EXPECT_EQ(TavroA32Window::TakeSettingsButton(frame, c.downs[i], c.halvoric, c.captureIdle, held),
                      c.toggles[i])
                << i;
            // The settings bit is expected to survive only when it was down and the profile does
            // not take it; in the other cases just kA is left.
            const std::uint32_t expected = c.removed || !c.downs[i] ? kA : kA | TavroA32Window::kSettingsButton;
            EXPECT_EQ(frame.buttons, expected) << i;
        }
    }
}

TEST(PacingPolicy, ChangesAreTargetRatePacedModeOrSamples) {
    const Fast::Tavro::PresentationPacingPolicy base;
    EXPECT_FALSE(TavroA32Window::PacingPolicyDiffers(base, base));
    Fast::Tavro::PresentationPacingPolicy other = base;
    // Both of these composition members change together and the policies must still compare equal.
    // The paced flag inside the composition is ignored here, while the outer one counts in the
    // loop below.
    other.composition.simulationRateHz = 60;  // not part of the comparison
    other.composition.paced = false;
    EXPECT_FALSE(TavroA32Window::PacingPolicyDiffers(base, other));
    // One field is changed at a time from a fresh copy, so a field dropped from the comparison
    // cannot hide behind another. The values written have to differ from the defaults, or the case
    // would compare equal policies.
    for (int field = 0; field < 4; ++field) {
        other = base;
        if (field == 0) other.targetRateHz = 60;
        if (field == 1) other.paced = false;
        if (field == 2) other.composition.mode = 1;
        if (field == 3) other.composition.subframes = 2;
        EXPECT_TRUE(TavroA32Window::PacingPolicyDiffers(base, other)) << field;
        // Fields 0 and 1 belong to the outer policy, so the narrower composition comparison must
        // not see them; fields 2 and 3 must show up in both.
        EXPECT_EQ(TavroA32Window::CompositionPolicyDiffers(base.composition, other.composition), field >= 2) << field;
    }
}

TEST(InterpolationFactor, IsClampedToZeroToOne) {
    EXPECT_EQ(TavroA32Window::ClampInterpolationFactor(-0.5), 0.0f);
    // NaN compares false with both bounds, so an ordinary clamp would let it through; it has to
    // come out as 0.
    EXPECT_EQ(TavroA32Window::ClampInterpolationFactor(std::numeric_limits<double>::quiet_NaN()), 0.0f);
    EXPECT_EQ(TavroA32Window::ClampInterpolationFactor(0.25), 0.25f);
    EXPECT_EQ(TavroA32Window::ClampInterpolationFactor(3.0), 1.0f);
}

TEST(FramebufferBegin, RunsSynchronouslyInlineOnAPendingChangeWhenForcedOrWhenTheKeyChanged) {
    const FramebufferBeginKey cached{1280, 720, 7, false};
    struct Case {
        const char* name;
        bool inlineMode;
        bool pending;
        bool forced;
        FramebufferBeginKey current;
        bool synchronous;
    };
    // The first row is the only one that may stay asynchronous. Each later row changes a single
    // flag or key member, so each is shown to be enough alone.
    const Case cases[] = {
        {"nothing changed, worker", false, false, false, cached, false},
        {"inline mode", true, false, false, cached, true},
        {"pending presentation change", false, true, false, cached, true},
        {"forced by a frame without a backend frame", false, false, true, cached, true},
        {"width", false, false, false, {1281, 720, 7, false}, true},
        {"height", false, false, false, {1280, 721, 7, false}, true},
        {"settings revision", false, false, false, {1280, 720, 8, false}, true},
        {"presentation override", false, false, false, {1280, 720, 7, true}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TavroA32Window::RequiresSynchronousFrameBegin(c.inlineMode, c.pending, c.forced, c.current, cached),
                  c.synchronous)
            << c.name;
    }
}

// Settings operations of the test's own: a document with one member, decoded and validated as the
// test says.
struct ScriptedSettings {
    std::vector<nlohmann::json> decoded;  // what deserialize saw
    int applied = 0;
    bool decodeFails = false;
    bool validationRefuses = false;

    // The lambdas capture this, so the object must outlive the operations built from it. Calling
    // this again gives new operations over the same record, which lets a test count across several
    // calls.
    GraphicsScheduleOperations Operations() {
        GraphicsScheduleOperations operations;
        operations.snapshot = [] { return Fast::Tavro::GraphicsSettings{}; };
        operations.serialize = [](const Fast::Tavro::GraphicsSettings&) {
            return nlohmann::json{{"Output", {{"Width", 1280}, {"Height", 720}}}};
        };
        // Hands the base settings back without reading the document into them; the tests look at
        // the recorded document instead. One accepted correction is always reported, so the decode
        // count is never 0.
        operations.deserialize = [this](const nlohmann::json& document, const nlohmann::json&,
                                        Fast::Tavro::GraphicsSettings base) {
            decoded.push_back(document);
            Fast::Tavro::GraphicsSettingsLoadResult result;
            result.Settings = std::move(base);
            result.Issues.push_back({"Graphics.Output.Width", "corrected", true});
            // The last member is false here, unlike in the correction above, and that is what
            // turns an issue into a refusal.
            if (decodeFails) result.Issues.push_back({"Graphics", "left unread", false});
            return result;
        };
        operations.apply = [this](Fast::Tavro::GraphicsSettings settings) {
            ++applied;
            Fast::Tavro::GraphicsSettingsValidation validation;
            validation.Settings = std::move(settings);
            if (validationRefuses) validation.Issues.push_back({"Graphics.AA.Mode", "refused", false});
            return validation;
        };
        return operations;
    }
};

// Gives each step a width of 640 plus its frame, so the document a step produced tells which step
// it was: frame 2 writes 642.
TavroNativeGame::GraphicsSettingsSchedule Schedule(std::initializer_list<std::uint32_t> frames) {
    nlohmann::json steps = nlohmann::json::array();
    for (const std::uint32_t frame : frames) {
        steps.push_back({{"frame", frame}, {"graphics", {{"Output", {{"Width", 640 + frame}}}}}});
    }
    return TavroNativeGame::GraphicsSettingsSchedule::Parse(
        {{"schema", TavroNativeGame::kGraphicsSettingsScheduleSchema}, {"steps", steps}});
}

TEST(GraphicsSettingsScheduleSteps, DueStepsMergeTheirPatchAndApplyInOrderOnce) {
    TavroNativeGame::GraphicsSettingsSchedule schedule = Schedule({2, 3, 10});
    ScriptedSettings settings;
    testing::internal::CaptureStderr();
    // Frame 1 comes before the first step, so nothing may run yet.
    ApplyDueGraphicsScheduleSteps(schedule, 1, settings.Operations());
    EXPECT_EQ(settings.applied, 0);
    ApplyDueGraphicsScheduleSteps(schedule, 5, settings.Operations());
    // The same frame again finds steps 2 and 3 already taken and step 10 not yet due, so the count
    // stays at 2.
    ApplyDueGraphicsScheduleSteps(schedule, 5, settings.Operations());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.applied, 2);
    ASSERT_EQ(settings.decoded.size(), 2u);
    // The width comes from the patch and the height from the serialized settings, so a step merges
    // into the document and does not replace it.
    EXPECT_EQ(settings.decoded[0], (nlohmann::json{{"Output", {{"Width", 642}, {"Height", 720}}}}));
    EXPECT_EQ(settings.decoded[1]["Output"]["Width"], 643);
    EXPECT_EQ(log,
              "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=2 accepted=1 decode_issues=1 apply_issues=0\n"
              "graphics settings schedule step at frame 2: Graphics.Output.Width: corrected\n"
              "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=3 accepted=1 decode_issues=1 apply_issues=0\n"
              "graphics settings schedule step at frame 3: Graphics.Output.Width: corrected\n");
}

TEST(GraphicsSettingsScheduleSteps, ARefusedStepEndsTheRunWithItsFrame) {
    for (const bool decodeFails : {true, false}) {
        SCOPED_TRACE(decodeFails ? "decoding left data unread" : "validation refused");
        TavroNativeGame::GraphicsSettingsSchedule schedule = Schedule({4});
        ScriptedSettings settings;
        settings.decodeFails = decodeFails;
        settings.validationRefuses = !decodeFails;
        testing::internal::CaptureStderr();
        try {
            ApplyDueGraphicsScheduleSteps(schedule, 4, settings.Operations());
            // Ends the capture before FAIL returns from the test, since a capture left open would
            // disturb the next one.
            testing::internal::GetCapturedStderr();
            FAIL() << "the step was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "graphics settings schedule step at frame 4 was rejected");
        }
        const std::string log = testing::internal::GetCapturedStderr();
        // The settings are applied once even when decoding has failed, so the refusal comes after
        // both stages. That is also why the log can say accepted=1, which reflects validation
        // alone, for a step that still ends the run.
        EXPECT_EQ(settings.applied, 1);
        // Each issue is said with the counts, decoding's first: the one that ends the run among them.
        EXPECT_EQ(log, decodeFails
                           ? "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=4 accepted=1 decode_issues=2 apply_issues=0\n"
                             "graphics settings schedule step at frame 4: Graphics.Output.Width: corrected\n"
                             "graphics settings schedule step at frame 4: Graphics: left unread\n"
                           : "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=4 accepted=0 decode_issues=1 apply_issues=1\n"
                             "graphics settings schedule step at frame 4: Graphics.Output.Width: corrected\n"
                             "graphics settings schedule step at frame 4: Graphics.AA.Mode: refused\n");
    }
}

// A step answers for what it changes: an issue the settings already had before it is logged apart and
// not counted. Under OpenGL, a setting the step names that the renderer does not run is said once in the
// run, and what validation (against no published capability) finds of such settings is not the step's:
// the README's step asking FXAA of a first start, which takes the lighting in its physically based form,
// reports no lighting. Each issue is logged under its step.
TEST(GraphicsSettingsScheduleSteps, AStepReportsTheIssuesOfWhatItSets) {
    const nlohmann::json steps = nlohmann::json::parse(R"([
        {"frame": 30, "graphics": {"Preset": "Custom", "AA": {"Mode": "FXAA"}}},
        {"frame": 40, "graphics": {"AA": {"Mode": "SMAA1x"}, "FrameRate": {"Mode": "Interpolated2x"}}}])");
    // Both check and apply report this one, which marks it as present before the step.
    const Fast::Tavro::GraphicsSettingsIssue held{"Graphics.Effects.AO.Mode", "held", true};
    const Fast::Tavro::GraphicsSettingsIssue lighting{"Graphics.Effects.SurfaceLighting", "capability not reported",
                                                      true};
    const Fast::Tavro::GraphicsSettingsIssue rate{"Graphics.FrameRate.Mode", "corrected", true};
    const std::string notRun = "TAVRO graphics Graphics.AA from the schedule step at frame 30 is not run: it needs "
                               "the Vulkan renderer; under OpenGL only the frame rate and the camera apply";
    for (const bool openGl : {false, true}) {
        SCOPED_TRACE(openGl ? "OpenGL" : "Vulkan");
        TavroNativeGame::GraphicsSettingsSchedule schedule = TavroNativeGame::GraphicsSettingsSchedule::Parse(
            {{"schema", TavroNativeGame::kGraphicsSettingsScheduleSchema}, {"steps", steps}});
        GraphicsScheduleOperations operations;
        operations.snapshot = [] { return Fast::Tavro::GraphicsSettings{}; };
        // With an empty document as the base, the merged result is just the step's own patch.
        operations.serialize = [](const Fast::Tavro::GraphicsSettings&) { return nlohmann::json::object(); };
        operations.deserialize = [](const nlohmann::json&, const nlohmann::json&, Fast::Tavro::GraphicsSettings base) {
            Fast::Tavro::GraphicsSettingsLoadResult result;
            result.Settings = std::move(base);
            return result;
        };
        operations.apply = [&](Fast::Tavro::GraphicsSettings settings) {
            return Fast::Tavro::GraphicsSettingsValidation{std::move(settings), {held, lighting, rate}};
        };
        operations.check = [&](Fast::Tavro::GraphicsSettings settings) {
            return Fast::Tavro::GraphicsSettingsValidation{std::move(settings), {held}};
        };
        // One report serves both steps, so it can remember what it has already said.
        if (openGl) operations.openGl = std::make_shared<Fast::Tavro::OpenGlSettingsReport>();
        Fast::Tavro::TestRuntime::WarningCapture log(spdlog::level::info);
        testing::internal::CaptureStderr();
        // A single call at frame 40 runs both steps, in frame order.
        ApplyDueGraphicsScheduleSteps(schedule, 40, operations);
        const std::string printed = testing::internal::GetCapturedStderr();
        std::string expected;
        std::vector<std::string> logged;
        for (const int frame : {30, 40}) {
            const std::string step = "schedule step at frame " + std::to_string(frame);
            // Of the three issues apply returns, the held one is not counted. Vulkan keeps the
            // lighting and the rate, giving 2; OpenGL also drops the lighting, giving 1.
            expected += "CORVANE_GRAPHICS_SETTINGS_SCHEDULE frame=" + std::to_string(frame) +
                        " accepted=1 decode_issues=0 apply_issues=" + (openGl ? "1" : "2") + "\n";
            if (!openGl) expected += "graphics settings " + step + ": Graphics.Effects.SurfaceLighting: capability not reported\n";
            expected += "graphics settings " + step + ": Graphics.FrameRate.Mode: corrected\n";
            // Step 40 names AA as well, but the notice is expected only under step 30. It goes to
            // both outputs in different places: after the step's issues on stderr, before them in
            // the log.
            if (openGl && frame == 30) {
                expected += notRun + "\n";
                logged.push_back(notRun);
            }
            if (!openGl) logged.push_back("TAVRO graphics " + step + " Graphics.Effects.SurfaceLighting: capability not reported");
            logged.push_back("TAVRO graphics " + step + " Graphics.FrameRate.Mode: corrected");
            // The held issue goes to the log only and is absent from the stderr text.
            if (!openGl) logged.push_back("TAVRO graphics settings held before the " + step + " Graphics.Effects.AO.Mode: held");
        }
        EXPECT_EQ(printed, expected);
        EXPECT_EQ(log.Take(), logged);
    }
}

// The runtime operations write and read steps through the settings document (applying one would
// change the process-wide runtime the other tests share, so only the document half runs here); an
// empty schedule applies nothing.
TEST(GraphicsSettingsScheduleSteps, TheRuntimeOperationsReadStepsThroughTheSettingsDocument) {
    TavroNativeGame::GraphicsSettingsSchedule empty;
    EXPECT_NO_THROW(ApplyDueGraphicsScheduleSteps(empty, 100, TavroA32Window::RuntimeGraphicsScheduleOperations()));
    const GraphicsScheduleOperations operations = TavroA32Window::RuntimeGraphicsScheduleOperations();
    using Fast::Tavro::AntiAliasingMode;
    using Fast::Tavro::GraphicsSettings;
    GraphicsSettings custom;
    custom.Preset = Fast::Tavro::GraphicsPreset::Custom;
    custom.Effects.SurfaceLighting = Fast::Tavro::SurfaceLightingMode::NativePBR;
    // Pins the version of the written document, so this number has to move along with the schema.
    EXPECT_EQ(operations.serialize(custom).at("SchemaVersion"), 15);
    const GraphicsSettings defaults;  // what a first start runs with: Authentic
    struct Case {
        const char* name;
        GraphicsSettings current;
        nlohmann::json step;
        std::vector<std::string> issues;  // "path: message"
        AntiAliasingMode aa;
    };
    // The last two rows differ in the preset. Naming Custom keeps the FXAA edit, while leaving the
    // preset out keeps Authentic, whose reset turns the mode back to Off and reports it. An output
    // size, as in the second row, can be changed under Authentic without an issue.
    const std::vector<Case> cases{
        {"over custom settings", custom, {{"Output", {{"Width", 640}}}, {"AA", {{"Mode", "FXAA"}}}}, {},
         AntiAliasingMode::FXAA},
        {"a first start's window", defaults, {{"Output", {{"Width", 640}}}}, {}, AntiAliasingMode::Off},
        // Leaving Authentic takes the title's lighting in its physically based form: no value is corrected.
        {"a first start left for Custom", defaults, {{"Preset", "Custom"}, {"AA", {{"Mode", "FXAA"}}}}, {},
         AntiAliasingMode::FXAA},
        {"a first start's look edited without a preset", defaults, {{"AA", {{"Mode", "FXAA"}}}},
         {"Graphics.Preset: read as Authentic, whose reset replaced the edited AA with defaults; \"Preset\": "
          "\"Custom\" keeps them"},
         AntiAliasingMode::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nlohmann::json merged = TavroNativeGame::MergeScheduledGraphics(operations.serialize(c.current), c.step);
        // The step is passed beside the merged document, which no longer shows which members the
        // step named.
        const Fast::Tavro::GraphicsSettingsLoadResult decoded = operations.deserialize(merged, c.step, c.current);
        std::vector<std::string> issues;
        for (const Fast::Tavro::GraphicsSettingsIssue& issue : decoded.Issues) {
            issues.push_back(issue.Path + ": " + issue.Message);
        }
        EXPECT_EQ(issues, c.issues);
        // Holds for the last row too: an edit that was reset is reported as an issue but is not a
        // failed decode.
        EXPECT_FALSE(TavroA32Window::GraphicsSettingsDecodeFailed(decoded));
        EXPECT_EQ(decoded.Settings.AA.Mode, c.aa);
        if (c.step.contains("Output")) {
            EXPECT_EQ(decoded.Settings.Output.Width, 640u);
        }
    }
}

}  // namespace
