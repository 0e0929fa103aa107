#include "vorn/debug/LogFileSink.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include <spdlog/pattern_formatter.h>

#include "platform/standard_error_echo.h"

namespace Vorn {
namespace {

// More than a file buffer holds: older records than these have left the buffer already.
constexpr std::size_t kUnflushedBytes = 64 * 1024;

// A repeat follows its record closely: the notice or report of a line comes right after the line.
constexpr std::size_t kWrittenKept = 64;

void WriteToStandardError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

LogFileSink::LogFileSink(std::shared_ptr<spdlog::sinks::sink> file)
    : file_(std::move(file)),
      standardError_(std::make_unique<spdlog::pattern_formatter>(kStandardErrorLogPattern)),
      fellBack_(file_ == nullptr) {
    // Lines echoed before this log began are no records of it.
    tavro_platform::SetLogOnStandardError(fellBack_);
}

LogFileSink::~LogFileSink() {
    if (fellBack_) tavro_platform::SetLogOnStandardError(false);
}

bool LogFileSink::FellBack() {
    std::lock_guard<std::mutex> lock(mutex_);
    return fellBack_;
}

void LogFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t formatted;
    standardError_->format(msg, formatted);
    const std::string line(formatted.data(), formatted.size());
    // A line its caller said on standard error already comes there once.
    const bool echoed =
        tavro_platform::TakeEchoedLine(std::string_view(msg.payload.data(), msg.payload.size()));
    if (fellBack_) {
        if (!echoed && !RepeatsWritten(std::string_view(msg.payload.data(), msg.payload.size()))) {
            WriteToStandardError(line);
        }
        return;
    }
    if (unflushed_.size() + line.size() > kUnflushedBytes) unflushed_.clear();
    if (!echoed) unflushed_ += line;
    try {
        file_->log(msg);
    } catch (const spdlog::spdlog_ex& e) {
        FallBack(e.what());
    }
}

bool LogFileSink::RepeatsWritten(std::string_view message) {
    const auto found = std::find_if(written_.begin(), written_.end(), [message](const std::string& earlier) {
        return message.size() > earlier.size() + 2 && message.ends_with(earlier) &&
               message.substr(message.size() - earlier.size() - 2, 2) == ": ";
    });
    if (found != written_.end()) {
        written_.erase(found);
        return true;
    }
    if (written_.size() == kWrittenKept) written_.pop_front();
    written_.emplace_back(message);
    return false;
}

void LogFileSink::flush_() {
    if (fellBack_) {
        std::fflush(stderr);
        return;
    }
    try {
        file_->flush();
        unflushed_.clear();
    } catch (const spdlog::spdlog_ex& e) {
        FallBack(e.what());
    }
}

void LogFileSink::set_pattern_(const std::string& pattern) {
    if (file_) file_->set_pattern(pattern);
}

void LogFileSink::set_formatter_(std::unique_ptr<spdlog::formatter> formatter) {
    if (file_) file_->set_formatter(std::move(formatter));
}

void LogFileSink::FallBack(const char* reason) {
    fellBack_ = true;
    // Lines the program says on standard error besides logging them would come twice from now on.
    tavro_platform::SetLogOnStandardError(true);
    WriteToStandardError(std::string("The log file could not be written, running on without it (warnings and errors "
                                     "go here): ") +
                         reason + "\n" + unflushed_);
    unflushed_.clear();
}

}  // namespace Vorn
