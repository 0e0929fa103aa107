#pragma once

// A window backend pair for tests of the application window: the recording rendering API and a
// recording window backend whose mouse, capture, cursor and size follow what the test and the window set.
// Header-only, like the recording classes.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "fast/window/window_backend_pairs.h"
#include "tavro_test/recording_gfx_rendering_api.h"
#include "tavro_test/recording_gfx_window_backend.h"

namespace tavro_test {

class ScriptedGfxWindowBackend : public RecordingGfxWindowBackend {
public:
    using RecordingGfxWindowBackend::RecordingGfxWindowBackend;

    std::int32_t mouseX = 0;
    std::int32_t mouseY = 0;
    bool captured = false;
    bool cursorVisible = true;
    std::array<bool, 5> buttons{};

    void SetMouseCapture(bool capture) override {
        RecordingGfxWindowBackend::SetMouseCapture(capture);
        captured = capture;
    }
    bool IsMouseCaptured() override { return captured; }
    void SetCursorVisibility(bool visible) override {
        RecordingGfxWindowBackend::SetCursorVisibility(visible);
        cursorVisible = visible;
    }
    void GetMousePos(std::int32_t* x, std::int32_t* y) override {
        if (x != nullptr) *x = mouseX;
        if (y != nullptr) *y = mouseY;
    }
    bool GetMouseState(std::uint32_t button) override { return button < buttons.size() && buttons[button]; }
    void SetDimensions(std::uint32_t w, std::uint32_t h, std::int32_t x, std::int32_t y) override {
        RecordingGfxWindowBackend::SetDimensions(w, h, x, y);
        width = w;
        height = h;
        posX = x;
        posY = y;
    }
};

// The pair the maker made last; the window owns both.
struct ScriptedWindowBackendPair {
    RecordingGfxRenderingAPI* api = nullptr;
    ScriptedGfxWindowBackend* backend = nullptr;
};

// Registers a maker for the id that makes a recording API (named apiName) with a scripted backend
// and reports them in *made, which must outlive the window's Init.
inline void RegisterScriptedWindowBackendPair(std::int32_t id, ScriptedWindowBackendPair* made,
                                              const char* apiName = "OpenGL") {
    Fast::RegisterWindowBackendPair(id, [made, apiName] {
        auto api = std::make_unique<RecordingGfxRenderingAPI>();
        api->name = apiName;
        // The interpreter sizes its upload buffer from this; keep it small.
        api->maxTextureSize = 64;
        auto backend = std::make_unique<ScriptedGfxWindowBackend>(api.get());
        *made = {api.get(), backend.get()};
        Fast::WindowBackendPair pair;
        pair.RenderingApi = std::move(api);
        pair.WindowBackend = std::move(backend);
        return pair;
    });
}

}  // namespace tavro_test
