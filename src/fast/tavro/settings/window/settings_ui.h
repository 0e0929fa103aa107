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

}  // namespace SettingsUi
