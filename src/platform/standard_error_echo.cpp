#include "platform/standard_error_echo.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace tavro_platform {
namespace {

std::atomic<bool>& LogWritesStandardError() {
    static std::atomic<bool> onStandardError{false};
    return onStandardError;
}

}  // namespace

void EchoToStandardError(std::string_view line) {
    if (LogOnStandardError()) return;
    std::string text(line);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void SetLogOnStandardError(bool onStandardError) { LogWritesStandardError().store(onStandardError); }

bool LogOnStandardError() { return LogWritesStandardError().load(); }

}  // namespace tavro_platform
