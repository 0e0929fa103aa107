#pragma once

#include <atomic>
#include <cstddef>

struct ImFont;
struct ImGuiStyle;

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

// The bold face the GUI host added; null until then.
extern ImFont* InterfaceBoldFont;

extern std::atomic<bool> NativeFrontendEnabled;
extern bool StartupVisible;

// The player's menu size factor; scales the settings window.
extern float MenuSize;

// Keyboard and gamepad navigation of the settings pages. This build has no settings pages to
// navigate: it never asks the settings window to close.
class SettingsNavigation {
public:
    void Begin(bool force);
    void End();
    bool CloseRequested() const { return mCloseRequested; }

private:
    bool mCloseRequested = false;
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

// The frontend's screens are not part of this build: the style is left as it is, nothing is drawn,
// no gamepad is handed over and there is never a touch.
void BlueStyle(ImGuiStyle& style);
void DrawStartup(Fast::Fast3dGui& gui, bool anyWindowVisible);
void DrawTabHints();
void UpdateMenuGamepads();
TouchSample SampleTouch(bool consume);

}  // namespace SondrelFrontend
