#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "fast/tavro/settings/opengl_settings_limits.h"
#include "runtime_test_support.h"
#include "vorn/debug/LogFileSink.h"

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

// A log file that takes no line (the full disk) sends the log to standard error: a line said in both comes
// there once, and twice again only when the log is a file once more.
TEST(OpenGlSettingsLimits, ALogOnStandardErrorGetsALineSaidInBothOnce) {
    const std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
    auto sink = std::make_shared<Vorn::LogFileSink>(std::make_shared<spdlog::sinks::basic_file_sink_st>("/dev/full"));
    auto logger = std::make_shared<spdlog::logger>("full disk", sink);
    logger->set_level(spdlog::level::warn);
    logger->flush_on(spdlog::level::info);
    logger->set_pattern(Vorn::kStandardErrorLogPattern);
    spdlog::set_default_logger(logger);
    testing::internal::CaptureStderr();
    SPDLOG_WARN("first warning");
    OpenGlSettingsReport report;
    report.Say({"Graphics.AA"}, "the schedule step at frame 30");
    const std::string printed = testing::internal::GetCapturedStderr();
    spdlog::set_default_logger(previous);
    logger.reset();
    EXPECT_TRUE(sink->FellBack());
    const std::string line = NotRun("Graphics.AA", "the schedule step at frame 30");
    EXPECT_EQ(printed.substr(printed.find("[warning] first warning\n")),
              "[warning] first warning\n[warning] " + line + "\n");

    sink.reset();
    testing::internal::CaptureStderr();
    OpenGlSettingsReport later;
    later.Say({"Graphics.AA"}, "the schedule step at frame 30");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
}

}  // namespace
}  // namespace Fast::Tavro
