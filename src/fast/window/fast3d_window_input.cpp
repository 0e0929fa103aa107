// The window backend's input callbacks: the held-key set, the window's shortcuts and the control deck.

#include <memory>

#include "fast/gfx_window_backend.h"
#include "fast/tavro/settings/graphics_settings_previews.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "fast/window/window_key_hold.h"
#include "fast/window/window_shortcuts.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/controller/controldeck/ControlDeck.h"
#include "vorn/window/MouseStateManager.h"
#include "vorn/window/gui/Gui.h"

namespace Fast {

namespace {

constexpr int kLeftShiftScancode = 0x2A;
constexpr int kRightShiftScancode = 0x36;

std::shared_ptr<Fast3dWindow> ContextWindow() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context ? std::dynamic_pointer_cast<Fast3dWindow>(context->GetWindow()) : nullptr;
}

std::shared_ptr<Vorn::ControlDeck> ControlDeck() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    return context ? context->GetControlDeck() : nullptr;
}

bool DeckKeyboardEvent(Vorn::KbEventType type, int key) {
    const auto deck = ControlDeck();
    return deck && deck->ProcessKeyboardEvent(type, static_cast<Vorn::KbScancode>(key));
}

bool DeckMouseButtonEvent(bool pressed, int button) {
    const auto deck = ControlDeck();
    return deck && deck->ProcessMouseButtonEvent(pressed, static_cast<Vorn::MouseBtn>(button));
}

}  // namespace

void Fast3dWindow::ReleaseCapture() {
    mCaptureReleased = true;
    mWindowBackend->SetMouseCapture(false);
    mWindowBackend->SetCursorVisibility(true);
    GetMouseDelta();
}

bool Fast3dWindow::GameCaptureInEffect() const { return (mControlsCapture || mCaptureByKey) && !mCaptureReleased; }

void Fast3dWindow::ApplyGameCapture() { SetMouseCapture(mGameHasMouse && (mControlsCapture || mCaptureByKey)); }

bool Fast3dWindow::KeyDown(int key) {
    const auto window = ContextWindow();
    if (!window) return false;
    const bool pressed = sPressedKeys.insert(key).second;
    // Kept until the input poll has seen it: a key let go within one host frame still counts, with the
    // Shift held as it went down.
    if (pressed) {
        const auto held = [](int code) { return sPressedKeys.contains(code) && !sSpentKeys.contains(code); };
        sKeyPressOrder.push_back({key, held(kLeftShiftScancode) || held(kRightShiftScancode)});
    }
    if (WindowKeysHeld()) {
        if (pressed) NoteKeyPressedWhileHeld(key);
        if (key == kEscapeScancode) return true;
        return DeckKeyboardEvent(Vorn::KbEventType::KeyDown, key);
    }
    if (key == kEscapeScancode) {
        window->ReleaseCapture();
        return true;
    }
    if (window->GetWindowBackend() == kWindowBackendTavroVulkan && key == kPictureSwitchScancode) {
        // Auto-repeat finds the key held already.
        if (pressed) Tavro::ToggleGraphicsNativePresentation();
        return true;
    }
    const bool consumed = DeckKeyboardEvent(Vorn::KbEventType::KeyDown, key);
    window->SetLastScancode(key);
    return consumed;
}

bool Fast3dWindow::KeyUp(int key) {
    const auto window = ContextWindow();
    if (!window) return false;
    sPressedKeys.erase(key);
    // A key spent while held does its last nothing now.
    const bool spent = sSpentKeys.erase(key) != 0;
    if (key == kEscapeScancode) return true;
    if (window->GetWindowBackend() == kWindowBackendTavroVulkan && key == kPictureSwitchScancode) return true;
    // Shortcuts act on release.
    if (!WindowKeysHeld() && !spent) {
        if (key == window->GetFullscreenScancode()) window->ToggleFullscreen();
        if (key == window->GetMouseCaptureScancode()) {
            if (const std::shared_ptr<Vorn::MouseStateManager> mouse = window->GetMouseStateManager()) {
                mouse->ToggleMouseCaptureOverride();
            }
        }
    }
    window->SetLastScancode(-1);
    return DeckKeyboardEvent(Vorn::KbEventType::KeyUp, key);
}

void Fast3dWindow::ToggleMouseCaptureByKey() {
    if (GameCaptureInEffect()) {
        // Given back, also from under an open window: the key asks no more, and the controls' capture
        // waits for a click in the game.
        mCaptureByKey = false;
        ReleaseCapture();
        return;
    }
    // Asked for by the player: kept while the game has the mouse, whatever the controls' "capture
    // mouse" says; over an open window it comes once the game has the mouse again.
    mCaptureByKey = true;
    mCaptureReleased = false;
    ApplyGameCapture();
    SetCursorVisibility(!IsMouseCaptured());
    GetMouseDelta();
}

void Fast3dWindow::AllKeysUp() {
    sPressedKeys.clear();
    sSpentKeys.clear();
    DeckKeyboardEvent(Vorn::KbEventType::AllKeysUp, 0);
}

bool Fast3dWindow::MouseButtonDown(int button) {
    const auto window = ContextWindow();
    if (!window) return false;
    const std::shared_ptr<Vorn::Gui> gui = window->GetGui();
    const bool guiBusy = gui && (gui->GetMenuOrMenubarVisible() || gui->GetAnyGuiWindowVisible());
    if (button == static_cast<int>(Vorn::MouseBtn::LEFT) && !sPressedKeys.contains(kEscapeScancode) &&
        window->mCaptureReleased && !guiBusy && window->mCaptureWanted) {
        // This click only takes the mouse back; the game never sees it or its release.
        window->mCaptureReleased = false;
        window->mSwallowLeftRelease = true;
        window->ApplyGameCapture();
        window->SetCursorVisibility(!window->IsMouseCaptured());
        window->GetMouseDelta();
        return true;
    }
    // Kept until the input poll has seen it: a click let go within one host frame still counts.
    if (button >= 0 && button < 8) window->mMousePresses |= static_cast<uint8_t>(1u << button);
    return DeckMouseButtonEvent(true, button);
}

bool Fast3dWindow::MouseButtonUp(int button) {
    const auto window = ContextWindow();
    if (!window) return false;
    if (button == static_cast<int>(Vorn::MouseBtn::LEFT) && window->mSwallowLeftRelease) {
        window->mSwallowLeftRelease = false;
        return true;
    }
    return DeckMouseButtonEvent(false, button);
}

void Fast3dWindow::OnFullscreenChanged(bool fullscreen) {
    const auto window = ContextWindow();
    if (window) window->GetConfig()->SetBool("Window.Fullscreen.Enabled", fullscreen);
}

}  // namespace Fast
