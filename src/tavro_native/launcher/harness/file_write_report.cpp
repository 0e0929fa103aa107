#include "tavro_native/launcher/harness/file_write_report.h"

#include <cstdio>

#include <spdlog/spdlog.h>

#include "fast/tavro/settings/host_notice.h"

namespace TavroNativeGame {

void SayFileWrite(const FileWriteReport& report) {
    if (report.text.empty()) return;
    if (report.failed) {
        SPDLOG_ERROR("{}", report.text);
    } else {
        SPDLOG_WARN("{}", report.text);
    }
    std::fprintf(stderr, "%s\n", report.text.c_str());
    std::fflush(stderr);
}

void SayFileNotice(const std::string& text) {
    if (text.empty()) return;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    Fast::Tavro::PostHostNotice(text, true);
}

}  // namespace TavroNativeGame
