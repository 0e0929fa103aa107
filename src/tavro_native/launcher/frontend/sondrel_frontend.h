#pragma once

struct ImGuiStyle;

namespace Fast {
class Fast3dGui;
}

namespace SondrelFrontend {

class SettingsNavigation;

// Connects the screens below to the frontend entry points the GUI host and the settings window call
// (SondrelFrontend::DrawStartup and the others of vorn/frontend/Frontend.h). Main thread, before the
// GUI starts.
void InstallFrontend();

// Makes StartupArt refer to the artwork, registering it with the GUI host under "sondrel-velluna"
// the first time; StartupArt stays null when the artwork does not decode or cannot be uploaded.
void LoadStartupArt(Fast::Fast3dGui& gui);

// The implementations behind the entry points.
namespace Screens {

void BlueStyle(ImGuiStyle& style);
void DrawStartup(Fast::Fast3dGui& gui, bool anyWindowVisible);
void DrawTabHints();
void UpdateMenuGamepads();
void NavigationBegin(SettingsNavigation& navigation, bool force);
void NavigationEnd(SettingsNavigation& navigation);
void CategoriesDrawn(SettingsNavigation& navigation, float y);

}  // namespace Screens

}  // namespace SondrelFrontend
