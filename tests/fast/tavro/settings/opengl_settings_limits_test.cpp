#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/tavro/settings/opengl_settings_limits.h"
#include "runtime_test_support.h"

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

}  // namespace
}  // namespace Fast::Tavro
