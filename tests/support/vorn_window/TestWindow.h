/*
 * Stands in for a real window by answering from public fields or with fixed values. Setters write
 * the same fields that the getters read, so a test can change a field directly or let the
 * framework do it and then look at the result. Frame and event calls do nothing, and only Init and
 * cursor visibility calls leave a trace of how often they came.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/window/Window.h"

namespace vorn_test {

// A window without a platform: size, position, mouse and capture are plain fields the test sets,
// and the calls the framework makes on it are recorded.
class TestWindow : public Vorn::Window {
public:
    using Vorn::Window::Window;

    void Init() override { ++initCalls; }
    void Close() override {}
    void RunGuiOnly() override {}
    void StartFrame() override {}
    void EndFrame() override {}
    bool IsFrameReady() override { return true; }
    void HandleEvents() override {}
    void SetCursorVisibility(bool visible) override { cursorVisibilityCalls.push_back(visible); }
    uint32_t GetWidth() override { return width; }
    uint32_t GetHeight() override { return height; }
    // The ratio comes from the base class and is not worked out here from width and height.
    float GetAspectRatio() override { return GetCurrentAspectRatio(); }
    int32_t GetPosX() override { return posX; }
    int32_t GetPosY() override { return posY; }
    void SetMousePos(Vorn::Coords pos) override { mousePos = pos; }
    Vorn::Coords GetMousePos() override { return mousePos; }
    Vorn::Coords GetMouseDelta() override { return {0, 0}; }
    Vorn::CoordsF GetMouseWheel() override { return {0, 0}; }
    bool GetMouseState(Vorn::MouseBtn) override { return false; }
    void SetMouseCapture(bool capture) override { captured = capture; }
    bool IsMouseCaptured() override { return captured; }
    uint32_t GetCurrentRefreshRate() override { return 60; }
    bool SupportsWindowedFullscreen() override { return false; }
    bool CanDisableVerticalSync() override { return false; }
    void SetResolutionMultiplier(float) override {}
    void SetMsaaLevel(uint32_t) override {}
    // Only the flag changes: a 640 by 480 window keeps that size in fullscreen, unless
    // SetCurrentDimensions sets another.
    void SetFullscreen(bool value) override { fullscreen = value; }
    bool IsFullscreen() override { return fullscreen; }
    // Stays true even after Close, so a loop that waits for this to turn false needs another way
    // out.
    bool IsRunning() override { return true; }
    std::string GetKeyName(int32_t scancode) override;
    uintptr_t GetGfxFrameBuffer() override { return 0; }
    void SetCurrentDimensions(uint32_t w, uint32_t h) override;
    void SetCurrentDimensions(uint32_t w, uint32_t h, int32_t x, int32_t y) override;
    void SetCurrentDimensions(bool full, uint32_t w, uint32_t h) override;
    void SetCurrentDimensions(bool full, uint32_t w, uint32_t h, int32_t x, int32_t y) override;
    Vorn::Rect GetPrimaryMonitorRect() override { return {0, 0, 1920, 1080}; }
    // "Test backend <id>" for the backend in use.
    std::string GetWindowBackendName() override;

    uint32_t width = 640;
    uint32_t height = 480;
    int32_t posX = 100;
    int32_t posY = 100;
    bool fullscreen = false;
    bool captured = false;
    Vorn::Coords mousePos{0, 0};
    int initCalls = 0;
    // Holds the argument of each call in order, so repeated calls with the same value stay visible
    // to a test.
    std::vector<bool> cursorVisibilityCalls;
};

}  // namespace vorn_test
