#include "fast/tavro/settings/window/settings_ui.h"

namespace SettingsUi {

std::string DescribeApply(const Fast::Tavro::GraphicsSettingsValidation& validation) {
    std::string text = validation.Accepted() ? "Applied" : "Rejected";
    for (const Fast::Tavro::GraphicsSettingsIssue& issue : validation.Issues) {
        text += '\n';
        text += issue.Path;
        text += ": ";
        text += issue.Message;
    }
    return text;
}

}  // namespace SettingsUi
