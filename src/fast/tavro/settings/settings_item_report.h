#pragma once

#include <string>

// Lets a settings page drawn by a lower layer name its items in the settings window's layout report:
// the window installs the reporter; without one a report names nothing.

namespace Fast::Tavro {

using SettingsItemReporter = void (*)(const std::string& name, const std::string& text);

// Main thread, like the drawing.
void SetSettingsItemReporter(SettingsItemReporter reporter);
// Names the item drawn last, with the text it shows when that is worth reading back.
void ReportSettingsItem(const std::string& name, const std::string& text = {});

}  // namespace Fast::Tavro
