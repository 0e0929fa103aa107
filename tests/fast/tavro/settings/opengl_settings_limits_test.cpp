#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fast/tavro/settings/opengl_settings_limits.h"
#include "runtime_test_support.h"
#include "vorn_test_support.h"

namespace Fast::Tavro {
namespace {

using Lines = std::vector<std::string>;

std::string NotRun(const std::string& setting, const std::string& source) {
    return "TAVRO graphics " + setting + " from " + source +
           " is not run: it needs the Vulkan renderer; under OpenGL only the frame rate and the camera apply";
}

// Each setting that needs Vulkan is said once, on standard error and in the log, whoever asks again;
// the frame rate and the camera are not (they run), nor the texture packs (the session's own line).
TEST(OpenGlSettingsLimits, EachSettingItDoesNotRunIsSaidOnceInTheRun) {
    TestRuntime::WarningCapture log;
    OpenGlSettingsReport report;
    testing::internal::CaptureStderr();
    report.Say({"Graphics.AA", "Graphics.FrameRate", "Graphics.Camera", "Graphics.TexturePacks"},
               "the schedule step at frame 30");
    report.Say({"Graphics.AA", "Graphics.Effects.AO"}, "the schedule step at frame 40");
    const std::string printed = testing::internal::GetCapturedStderr();
    const Lines said{NotRun("Graphics.AA", "the schedule step at frame 30"),
                     NotRun("Graphics.Effects.AO", "the schedule step at frame 40")};
    EXPECT_EQ(printed, said[0] + "\n" + said[1] + "\n");
    EXPECT_EQ(log.Take(), said);
}

TEST(OpenGlSettingsLimits, OverridesAreSaidOncePerSettingWithEveryVariableThatAsksForIt) {
    TestRuntime::WarningCapture log;
    OpenGlSettingsReport report;
    testing::internal::CaptureStderr();
    SayOverridesNotRunOnOpenGl({{"TAVRO_GRAPHICS_FXAA", {"Graphics.AA"}},
                                {"TAVRO_GRAPHICS_FRAME_RATE", {"Graphics.FrameRate"}},
                                {"TAVRO_GRAPHICS_AO", {"Graphics.Effects.AO"}},
                                {"TAVRO_GRAPHICS_TAA", {"Graphics.AA"}}},
                               report);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.Take(), (Lines{NotRun("Graphics.AA", "TAVRO_GRAPHICS_FXAA, TAVRO_GRAPHICS_TAA"),
                                 NotRun("Graphics.Effects.AO", "TAVRO_GRAPHICS_AO")}));
}

// A log file that takes no line (the full disk) sends the log to standard error, from the first record it
// loses on: when that record is a line its caller said on standard error already (the OpenGL limits
// report, the early-end sentence of the settings runtime), the line comes there once. Later lines come
// once too, and twice again only when the log is a file once more.
TEST(OpenGlSettingsLimits, ALogOnStandardErrorGetsALineSaidInBothOnce) {
    const std::string early = "The previous launch ended within its first minute; display, resolution, anti-aliasing "
                              "and upscaler settings were at their safe values already, so nothing was reset";
    struct Case {
        const char* caller;
        std::function<void()> say;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"the OpenGL limits report",
         [] { OpenGlSettingsReport().Say({"Graphics.AA"}, "the schedule step at frame 30"); },
         NotRun("Graphics.AA", "the schedule step at frame 30")},
        {"the settings runtime's early-end sentence",
         [] { TestRuntime::Make({{"CORVANE_SAFE_PRESENTATION", "the previous launch ended within its first minute"}}); },
         early},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        // A second report, a second start: the log is on standard error by then.
        const std::string printed = vorn_test::StandardErrorOfSayingTwiceIntoAFullLog(c.say);
        // Once for each of the two calls: the first by its caller, the second by the log alone.
        EXPECT_EQ(vorn_test::CountOf(printed, c.line), 2u) << printed;
    }
    testing::internal::CaptureStderr();
    OpenGlSettingsReport later;
    later.Say({"Graphics.AA"}, "the schedule step at frame 30");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), NotRun("Graphics.AA", "the schedule step at frame 30") + "\n");
}

}  // namespace
}  // namespace Fast::Tavro
