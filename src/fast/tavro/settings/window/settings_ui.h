#pragma once

#include <string>

#include "fast/tavro/settings/graphics_settings_validation.h"

namespace SettingsUi {

// "Applied" or "Rejected", then one line per issue: "<path>: <message>".
std::string DescribeApply(const Fast::Tavro::GraphicsSettingsValidation& validation);

// A tab's contents are drawn into the page itself, in an id scope named `id`: the page is the one
// region that scrolls, so a tab at the end of a long page is as tall as its contents (a child region
// filling the space left shrank to a few pixels there, and the mouse wheel over it scrolled only it).
// Controls keep the width a region of their own gave them.
void BeginTabContents(const char* id);
void EndTabContents();

// A line that comes and goes under a control (a note, a status): it wraps at the region's edge and
// keeps the room of one line while it says nothing, so the rows below stay under the pointer when it
// comes or goes. A longer text takes the room it needs.
void ReservedLine(const std::string& text);

}  // namespace SettingsUi
