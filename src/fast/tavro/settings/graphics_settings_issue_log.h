#pragma once

// How the findings of a settings read or apply reach the log.

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

#include "fast/tavro/settings/graphics_settings_issue.h"

namespace Fast::Tavro {

// One line "<source> <path>: <message>" per issue: a warning for a corrected value, an error for data
// left unread. What `block` (the "Graphics" document read) leaves out keeps its base value; a partial
// block is the usual hand-edited form, so those members are named together in one line at info level,
// and what was wrong or replaced stands out.
// With `echo`, the warnings and errors (what was replaced or left unread) are said on standard error too.
// Whether the issue is about a member `block` leaves out, whose base value was filled in: nothing the
// player wrote was replaced.
bool GraphicsSettingsIssueLeftOut(const GraphicsSettingsIssue& issue, const nlohmann::json& block);

void LogGraphicsSettingsIssues(std::string_view source, const std::vector<GraphicsSettingsIssue>& issues,
                               const nlohmann::json* block = nullptr, bool echo = false);

}  // namespace Fast::Tavro
