#pragma once

// The framework log's one sink: the log file until it cannot take a line (a full disk), standard error
// from then on, so that no warning or error of the run goes nowhere.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <spdlog/sinks/base_sink.h>

namespace Vorn {

// The pattern of records on standard error, where the time and the source add nothing.
inline constexpr const char* kStandardErrorLogPattern = "[%l] %v";

class LogFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Without a file (none could be opened) the records go to standard error from the start.
    explicit LogFileSink(std::shared_ptr<spdlog::sinks::sink> file);
    ~LogFileSink() override;

    // Whether the records go to standard error now.
    bool FellBack();

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;
    void set_pattern_(const std::string& pattern) override;
    void set_formatter_(std::unique_ptr<spdlog::formatter> formatter) override;

private:
    void FallBack(const char* reason);
    // Whether the record only repeats one written lately; notes it otherwise.
    bool RepeatsWritten(std::string_view message);

    std::shared_ptr<spdlog::sinks::sink> file_;
    std::unique_ptr<spdlog::formatter> standardError_;
    // The records since the file last took a flush: the file's buffer may hold them still, and a failed
    // flush loses them.
    std::string unflushed_;
    bool fellBack_ = false;
    // The records written to standard error lately: one that only repeats one of them after a prefix
    // (the window's notice of a line, a save's failure told by its page) is not written again.
    std::deque<std::string> written_;
};

}  // namespace Vorn
