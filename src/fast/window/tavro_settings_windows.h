#pragma once

#include <memory>
#include <string>
#include <utility>

#include "fast/tavro/settings/graphics_settings_panel.h"
#include "vorn/window/gui/GuiWindow.h"

namespace Fast {

// The full-screen settings window around the graphics settings panel. It opens on a settings request,
// flips on a toggle request and saves pending settings whenever no control is being edited.
class TavroGraphicsSettingsWindow final : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;
    ~TavroGraphicsSettingsWindow() override;

    void Draw() override;
    void DrawElement() override;
    void InitElement() override {}
    void UpdateElement() override {}
    // Opens or flips the window as asked since the last frame; the window's draw does it first, and the
    // notice window, drawn before it, asks it to, so that both know in every frame whether it shows.
    void TakeRequests();
    // Stores what a field being typed into holds (the program is ending).
    void StoreEdits();

private:
    // Made on the first draw by the factory the session installed; null without one.
    std::unique_ptr<Tavro::GraphicsSettingsWindowContents> mContents;
    bool mContentsMade = false;
};

// Shown exactly while a display change waits for the player's confirmation; the prompt is drawn every
// frame, so it also closes itself once the change stops waiting.
class TavroDisplayConfirmationWindow final : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;

    void Draw() override;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}
};

// Shown exactly while a host notice is active and no other window shows the notices (the settings
// window does, where they cover none of its controls). It never takes the player's input.
class TavroHostNoticeWindow final : public Vorn::GuiWindow {
public:
    using Vorn::GuiWindow::GuiWindow;

    // Whether, this frame, `settings` shows the notices itself.
    void LeaveNoticesTo(std::weak_ptr<TavroGraphicsSettingsWindow> settings) { mSettings = std::move(settings); }

    bool TakesInput() const override { return false; }
    void Draw() override;
    void DrawElement() override {}
    void InitElement() override {}
    void UpdateElement() override {}

private:
    std::weak_ptr<TavroGraphicsSettingsWindow> mSettings;
};

}  // namespace Fast
