#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Fast {

class GfxRenderingAPI;
class GfxWindowBackend;

// Window backend ids of the framework's numbering.
inline constexpr int32_t kWindowBackendDirectX11 = 1;
inline constexpr int32_t kWindowBackendOpenGL = 2;
inline constexpr int32_t kWindowBackendMetal = 3;
inline constexpr int32_t kWindowBackendTavroVulkan = 4;

// A saved id outside what this build can make falls back to what it can.
inline constexpr bool CanEverCreateWindowBackend(int32_t id) {
    return id == kWindowBackendOpenGL || id == kWindowBackendTavroVulkan;
}

// A rendering API with the window backend it draws into; either may be missing.
struct WindowBackendPair {
    std::unique_ptr<GfxRenderingAPI> RenderingApi;
    std::unique_ptr<GfxWindowBackend> WindowBackend;
};

// Makes one id's pair, in the order that id needs.
using WindowBackendPairMaker = std::function<WindowBackendPair()>;

// The backends sit above the renderer core, so they hand their makers in from below: whatever links a
// backend (the program, a test) registers its maker once, before the window is initialised. A second
// registration for an id replaces the first. Main thread only.
void RegisterWindowBackendPair(int32_t id, WindowBackendPairMaker maker);
// An empty pair when nothing is registered for the id.
WindowBackendPair MakeWindowBackendPair(int32_t id);

}  // namespace Fast
