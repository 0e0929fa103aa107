#include "tavro_native/launcher/harness/file_write_report.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "fast/tavro/settings/host_notice.h"
#include "vorn/debug/LogFileSink.h"

namespace TavroNativeGame {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A file's trouble said on standard error and in the log, as the first record a full disk's log loses:
// the log then goes to standard error, and the line comes there once for each time it is said.
TEST(FileWriteReport, TheFirstLineALogOnAFullDiskLosesComesOnceOnStandardError) {
    const std::string kept = "The save-state preferences /data/savestates.json could not be read and were kept as "
                             "/data/savestates.json.unreadable; save states go to /data/states";
    const std::string failed = "could not write savestate preferences /data/savestates.json: No space left on device";
    struct Case {
        const char* caller;
        std::function<void()> say;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"SayFileNotice", [&] { SayFileNotice(kept); }, kept},
        {"SayFileWrite", [&] { SayFileWrite({true, failed}); }, failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        const std::shared_ptr<spdlog::logger> previous = spdlog::default_logger();
        auto sink =
            std::make_shared<Vorn::LogFileSink>(std::make_shared<spdlog::sinks::basic_file_sink_st>("/dev/full"));
        auto logger = std::make_shared<spdlog::logger>("full disk", sink);
        logger->set_level(spdlog::level::warn);
        logger->flush_on(spdlog::level::info);
        logger->set_pattern(Vorn::kStandardErrorLogPattern);
        spdlog::set_default_logger(logger);
        testing::internal::CaptureStderr();
        c.say();
        c.say();
        const std::string printed = testing::internal::GetCapturedStderr();
        spdlog::set_default_logger(previous);
        logger.reset();
        EXPECT_TRUE(sink->FellBack());
        sink.reset();
        EXPECT_EQ(Count(printed, "The log file could not be written, running on without it"), 1u) << printed;
        EXPECT_EQ(Count(printed, c.line), 2u) << printed;
    }
    // A notice outlives the test: later window tests would see it.
    Fast::Tavro::PostHostNotice("", false, Fast::Tavro::HostNoticeClock::now() - std::chrono::hours(1));
}

}  // namespace
}  // namespace TavroNativeGame
