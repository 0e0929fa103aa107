#include "vorn/frontend/Frontend.h"

namespace SondrelFrontend {

float InterfacePixelRatio = 1.0f;
ImFont* InterfaceBoldFont = nullptr;
std::atomic<bool> NativeFrontendEnabled{false};
bool StartupVisible = true;
float MenuSize = 1.0f;
SettingsNavigation SettingsNav;

void SettingsNavigation::Begin(bool) {}
void SettingsNavigation::End() {}

void BlueStyle(ImGuiStyle&) {}
void DrawStartup(Fast::Fast3dGui&, bool) {}
void DrawTabHints() {}
void UpdateMenuGamepads() {}
TouchSample SampleTouch(bool) { return {}; }

}  // namespace SondrelFrontend
