#include "platform/standard_error_echo.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

namespace tavro_platform {
namespace {

// Lines echoed lately whose record the log may still print: a record is written soon after its echo.
constexpr std::size_t kEchoesKept = 64;

struct EchoState {
    std::mutex mutex;
    std::atomic<bool> logOnStandardError{false};
    std::deque<std::string> echoed;
};

EchoState& State() {
    static EchoState state;
    return state;
}

std::string_view WithoutLineEnd(std::string_view text) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text;
}

}  // namespace

void EchoToStandardError(std::string_view line) {
    EchoState& state = State();
    // One lock with the log's switch to standard error, so that a line is either echoed before it and
    // known to the log, or left to the log.
    const std::lock_guard lock(state.mutex);
    if (state.logOnStandardError.load()) return;
    std::string text(line);
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    if (state.echoed.size() == kEchoesKept) state.echoed.pop_front();
    state.echoed.emplace_back(WithoutLineEnd(line));
}

void SetLogOnStandardError(bool onStandardError) {
    EchoState& state = State();
    const std::lock_guard lock(state.mutex);
    state.logOnStandardError.store(onStandardError);
    if (!onStandardError) state.echoed.clear();
}

bool LogOnStandardError() { return State().logOnStandardError.load(); }

bool TakeEchoedLine(std::string_view message) {
    EchoState& state = State();
    const std::lock_guard lock(state.mutex);
    message = WithoutLineEnd(message);
    const auto found = std::find_if(state.echoed.begin(), state.echoed.end(), [message](const std::string& line) {
        return !line.empty() && message.ends_with(line);
    });
    if (found == state.echoed.end()) return false;
    state.echoed.erase(found);
    return true;
}

}  // namespace tavro_platform
