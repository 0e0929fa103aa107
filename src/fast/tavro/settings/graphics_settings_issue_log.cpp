#include "fast/tavro/settings/graphics_settings_issue_log.h"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/standard_error_echo.h"

namespace Fast::Tavro {
namespace {

constexpr std::string_view kRestored = " restored from defaults";

// Whether the document holds the member at `path` ("Graphics.A.B"); an element of a list counts as held.
bool Holds(const nlohmann::json& block, std::string_view path) {
    constexpr std::string_view kRoot = "Graphics";
    if (!path.starts_with(kRoot)) return true;
    path.remove_prefix(kRoot.size());
    const nlohmann::json* value = &block;
    while (path.starts_with('.')) {
        path.remove_prefix(1);
        const std::string key(path.substr(0, path.find('.')));
        path.remove_prefix(key.size());
        if (key.find('[') != std::string::npos) return true;
        if (!value->is_object() || !value->contains(key)) return false;
        value = &(*value)[key];
    }
    return true;
}

}  // namespace

// A member the block does not have: "missing value ..." and "missing object ..." always are one, a
// "missing or invalid ... array" only when the member is absent.
bool GraphicsSettingsIssueLeftOut(const GraphicsSettingsIssue& issue, const nlohmann::json& block) {
    const std::string_view message = issue.Message;
    if (!message.starts_with("missing ") || !message.ends_with(kRestored)) return false;
    return !Holds(block, issue.Path);
}

void LogGraphicsSettingsIssues(std::string_view source, const std::vector<GraphicsSettingsIssue>& issues,
                               const nlohmann::json* block, bool echo) {
    std::string leftOut;
    for (const GraphicsSettingsIssue& issue : issues) {
        if (block != nullptr && GraphicsSettingsIssueLeftOut(issue, *block)) {
            leftOut += (leftOut.empty() ? "" : ", ") + issue.Path;
            continue;
        }
        if (echo) tavro_platform::EchoToStandardError(std::string(source) + " " + issue.Path + ": " + issue.Message);
        if (issue.Corrected) {
            SPDLOG_WARN("{} {}: {}", source, issue.Path, issue.Message);
        } else {
            SPDLOG_ERROR("{} {}: {}", source, issue.Path, issue.Message);
        }
    }
    if (!leftOut.empty()) SPDLOG_INFO("{} {}: not given,{}", source, leftOut, kRestored);
}

}  // namespace Fast::Tavro
