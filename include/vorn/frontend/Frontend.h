#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct ImFont;
struct ImGuiStyle;
struct ImGuiWindow;

namespace Fast {
class Fast3dGui;
}

// Frontend state that the GUI host and the renderer read; the frontend's screens set it.
namespace SondrelFrontend {

// The display's pixel ratio the GUI fonts were built for.
extern float InterfacePixelRatio;

// Liberation Sans Regular and Bold, embedded TrueType files.
extern const unsigned char InterfaceFont[];
extern const std::size_t InterfaceFontSize;
extern const unsigned char InterfaceBold[];
extern const std::size_t InterfaceBoldSize;

// The product's version ("0.1.0"): the project version the build was configured with.
extern const char ProductVersion[];

// The bold face the GUI host added; null until then.
extern ImFont* InterfaceBoldFont;

extern std::atomic<bool> NativeFrontendEnabled;
// The dialogue font weight ("regular" or "bold") the run started with; "bold" until set-up reads it.
extern std::string ActiveDialogueFontWeight;
// Both dialogue font weights can be chosen: the HD font pack loaded with both.
extern std::atomic<bool> DialogueFontChoicesAvailable;
extern bool StartupVisible;
// The start screen's About dialog is open.
extern bool AboutVisible;
// The start-screen picture as the GUI host hands it to ImGui; null until it is loaded.
extern void* StartupArt;
// Steady-clock milliseconds until which the "Tabs" hint is drawn.
extern std::atomic<std::int64_t> TabHintsUntil;

// How long one pause-tab hint request keeps the hint up.
inline constexpr std::int64_t kTabHintKeepAliveMilliseconds = 100;
// Milliseconds of the steady clock, the time base of TabHintsUntil.
std::int64_t SteadyMilliseconds();
// The session's pause-tab hint callback: the hint stays up until 100 ms after the latest request.
void RequestTabHints(std::int64_t nowMilliseconds = SteadyMilliseconds());

// The player's menu size factor; scales the settings window.
extern float MenuSize;
// A settings page asked for from elsewhere (start screen, hotkeys); -1 when none. The settings window
// takes it at its next draw.
extern int RequestedSettingsPage;

// Keyboard and gamepad navigation of the settings pages: which side (category list or page) the
// navigation cursor is in, and what the settings window is asked to do this frame. Until the launcher
// installs the frontend, Begin and End do nothing and no request is ever made.
class SettingsNavigation {
public:
    void Begin(bool force);
    void End();
    // By the settings panel right after it drew the category list; y is the selected item's position
    // to scroll into view.
    void CategoriesDrawn(float y);
    bool CloseRequested() const { return CloseRequest; }

    ImGuiWindow* CategoriesWindow = nullptr;
    ImGuiWindow* PageWindow = nullptr;
    std::uint32_t SelectedCategoryItem = 0;
    // 0 categories, 1 page.
    std::int32_t Zone = 0;
    bool Active = false;
    bool FocusCategoriesRequest = false;
    bool FocusPageRequest = false;
    bool CloseRequest = false;
    bool PopupWasOpen = false;
    bool ItemWasActive = false;
    std::int32_t LastFrame = -1;
};

extern SettingsNavigation SettingsNav;

// The frontend's touch input of one frame. Active while the frontend's touch model holds a live touch
// or pending motion; the GUI host then drops touch-made mouse buttons.
struct TouchSample {
    float X = 0.0f;
    float Y = 0.0f;
    bool Pressed = false;
    bool Active = false;
};

// The frontend's screens. The launcher installs them (InstallFrontendHooks); until then the style is
// left as it is, nothing is drawn, no gamepad is handed over and there is never a touch.
void BlueStyle(ImGuiStyle& style);
void DrawStartup(Fast::Fast3dGui& gui, bool anyWindowVisible);
void DrawTabHints();
void UpdateMenuGamepads();
TouchSample SampleTouch(bool consume);

// The launcher's implementations behind the functions above; a null entry keeps the inert default.
struct FrontendHooks {
    void (*BlueStyle)(ImGuiStyle& style) = nullptr;
    void (*DrawStartup)(Fast::Fast3dGui& gui, bool anyWindowVisible) = nullptr;
    void (*DrawTabHints)() = nullptr;
    void (*UpdateMenuGamepads)() = nullptr;
    void (*NavigationBegin)(SettingsNavigation& navigation, bool force) = nullptr;
    void (*NavigationEnd)(SettingsNavigation& navigation) = nullptr;
    void (*CategoriesDrawn)(SettingsNavigation& navigation, float y) = nullptr;
};

// Main thread, before the GUI starts.
void InstallFrontendHooks(const FrontendHooks& hooks);

}  // namespace SondrelFrontend
