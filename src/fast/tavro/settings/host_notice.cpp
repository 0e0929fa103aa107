#include "fast/tavro/settings/host_notice.h"

#include <spdlog/spdlog.h>

namespace Fast::Tavro {

void PostHostNotice(std::string text, bool isError) {
    if (isError) {
        SPDLOG_WARN("host notice: {}", text);
    } else {
        SPDLOG_INFO("host notice: {}", text);
    }
}

bool HostNoticeActive() { return false; }

void DrawHostNotice() {}

}  // namespace Fast::Tavro
