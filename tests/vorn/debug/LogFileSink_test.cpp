#include "vorn/debug/LogFileSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "vorn_test_support.h"

namespace {

// A logger as the context makes it: warnings and up, each flushed.
std::shared_ptr<spdlog::logger> LoggerTo(std::shared_ptr<Vorn::LogFileSink> sink) {
    auto logger = std::make_shared<spdlog::logger>("sink test", std::move(sink));
    logger->set_level(spdlog::level::warn);
    logger->flush_on(spdlog::level::info);
    logger->set_pattern("[%l] file %v");
    return logger;
}

class LogFileSinkTest : public vorn_test::AppDirectoryTest {};

// A file that opens but takes no line (the full device): the first failure is said with its cause and
// path, the record it lost and every later one go to standard error.
TEST_F(LogFileSinkTest, AFileThatTakesNoLineSendsEveryRecordToStandardError) {
    auto sink = std::make_shared<Vorn::LogFileSink>(std::make_shared<spdlog::sinks::basic_file_sink_st>("/dev/full"));
    const auto logger = LoggerTo(sink);
    testing::internal::CaptureStderr();
    logger->warn("first warning");
    logger->info("below the level");
    logger->error("later error");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(sink->FellBack());
    EXPECT_EQ(output,
              "The log file could not be written, running on without it (warnings and errors go here): Failed flush to "
              "file /dev/full: No space left on device\n"
              "[warning] first warning\n"
              "[error] later error\n");
}

TEST_F(LogFileSinkTest, AFileThatTakesEveryLineKeepsThemAndSaysNothing) {
    const std::string path = (Dir() / "kept.log").string();
    auto sink = std::make_shared<Vorn::LogFileSink>(std::make_shared<spdlog::sinks::basic_file_sink_st>(path));
    const auto logger = LoggerTo(sink);
    testing::internal::CaptureStderr();
    logger->warn("first warning");
    logger->error("later error");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(sink->FellBack());
    EXPECT_EQ(vorn_test::ReadFile(path), "[warning] file first warning\n[error] file later error\n");
}

}  // namespace
