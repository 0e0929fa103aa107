/*
 * Holds the interface's shared settings and forwards drawing, navigation and gamepad calls to a
 * set of installed hooks, skipping a call whose hook is empty.
 */
#include "vorn/frontend/Frontend.h"

#include <chrono>

namespace SondrelFrontend {

float InterfacePixelRatio = 1.0f;
ImFont* InterfaceBoldFont = nullptr;
std::atomic<bool> NativeFrontendEnabled{false};
std::string ActiveDialogueFontWeight = "bold";
std::atomic<bool> DialogueFontChoicesAvailable{false};
bool StartupVisible = true;
bool AboutVisible = false;
void* StartupArt = nullptr;
std::atomic<std::int64_t> TabHintsUntil{0};
float MenuSize = 1.0f;
int RequestedSettingsPage = -1;
SettingsNavigation SettingsNav;

namespace {

FrontendHooks gHooks;

}  // namespace

// The steady clock does not jump when the system time is changed, so a deadline built from it
// stays valid; its values mean nothing as a date.
std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RequestTabHints(std::int64_t nowMilliseconds) {
    // Each request sets the deadline anew from its own time instead of adding to the one before,
    // so repeated requests do not pile up.
    TabHintsUntil.exchange(nowMilliseconds + kTabHintKeepAliveMilliseconds);
}

// Replaces the whole set: a hook left empty here switches its call off, even if an earlier set had
// it.
void InstallFrontendHooks(const FrontendHooks& hooks) { gHooks = hooks; }

void SettingsNavigation::Begin(bool force) {
    if (gHooks.NavigationBegin) gHooks.NavigationBegin(*this, force);
}

void SettingsNavigation::End() {
    if (gHooks.NavigationEnd) gHooks.NavigationEnd(*this);
}

void SettingsNavigation::CategoriesDrawn(float y) {
    if (gHooks.CategoriesDrawn) gHooks.CategoriesDrawn(*this, y);
}

void BlueStyle(ImGuiStyle& style) {
    if (gHooks.BlueStyle) gHooks.BlueStyle(style);
}

void DrawStartup(Fast::Fast3dGui& gui, bool anyWindowVisible) {
    if (gHooks.DrawStartup) gHooks.DrawStartup(gui, anyWindowVisible);
}

void DrawTabHints() {
    if (gHooks.DrawTabHints) gHooks.DrawTabHints();
}

void UpdateMenuGamepads() {
    if (gHooks.UpdateMenuGamepads) gHooks.UpdateMenuGamepads();
}

TouchSample SampleTouch(bool) { return {}; }

}  // namespace SondrelFrontend
