#include "tavro_native/launcher/harness/file_write_report.h"

#include <spdlog/spdlog.h>

#include "fast/tavro/settings/host_notice.h"
#include "platform/standard_error_echo.h"

namespace TavroNativeGame {

void SayFileWrite(const FileWriteReport& report) {
    if (report.text.empty()) return;
    // Echoed first: the log then knows the line is on standard error already.
    tavro_platform::EchoToStandardError(report.text);
    if (report.failed) {
        SPDLOG_ERROR("{}", report.text);
    } else {
        SPDLOG_WARN("{}", report.text);
    }
}

void SayFileNotice(const std::string& text) {
    if (text.empty()) return;
    tavro_platform::EchoToStandardError(text);
    Fast::Tavro::PostHostNotice(text, true);
}

}  // namespace TavroNativeGame
