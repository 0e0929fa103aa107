#pragma once

// What code says while one of these lives: its standard error, and its log as the default logger
// takes it ("[<level>] <text>" lines), for messages that must reach both.

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace tavro_test {

class SaidLines {
public:
    SaidLines() : previous_(spdlog::default_logger()) {
        auto logger = std::make_shared<spdlog::logger>("said", std::make_shared<spdlog::sinks::ostream_sink_mt>(log_));
        logger->set_pattern("[%l] %v");
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
        testing::internal::CaptureStderr();
    }
    SaidLines(const SaidLines&) = delete;
    SaidLines& operator=(const SaidLines&) = delete;
    ~SaidLines() {
        if (capturing_) (void)testing::internal::GetCapturedStderr();
        spdlog::set_default_logger(previous_);
    }

    // Standard error since the start (the capture ends here) and the log so far.
    std::string Errors() {
        if (capturing_) errors_ = testing::internal::GetCapturedStderr();
        capturing_ = false;
        return errors_;
    }
    std::string Log() const { return log_.str(); }

private:
    std::shared_ptr<spdlog::logger> previous_;
    std::ostringstream log_;
    std::string errors_;
    bool capturing_ = true;
};

}  // namespace tavro_test
