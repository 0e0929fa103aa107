#pragma once

// The interface renderer: draws lists of interface primitives with the window's rendering API. This
// build has no interface renderer: nothing is prepared or staged, an empty list draws as done and any
// other list fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tavro_native/ui/ui_model.h"
#include "tavro_native/ui/varmo_integrated_ui_runtime.h"

namespace Fast {
class GfxRenderingAPI;
}

namespace tavro::ui {

// The textures a list of primitives needs, prepared on the main thread.
struct UiPreparedTextures {};

}  // namespace tavro::ui

namespace Tavro::Renderer {

class UiRenderBackend {
public:
    virtual ~UiRenderBackend();
};

}  // namespace Tavro::Renderer

namespace tavro::ui {

class Fast3dUiRenderBackend : public Tavro::Renderer::UiRenderBackend {
public:
    explicit Fast3dUiRenderBackend(Fast::GfxRenderingAPI& api) : api_(&api) {}

    Fast::GfxRenderingAPI& Api() const { return *api_; }

private:
    Fast::GfxRenderingAPI* api_;
};

class VarmoUiFast3dRenderer {
public:
    VarmoUiFast3dRenderer(Tavro::Renderer::UiRenderBackend& backend, const UiTextureProvider* provider)
        : backend_(&backend), provider_(provider) {}

    UiPreparedTextures PrepareTextures(const std::vector<UiPrimitive>& primitives);
    void Stage(UiPreparedTextures prepared);
    // True for an empty list; false with "interface rendering is not available in this build" for
    // any other.
    bool Render(const std::vector<UiPrimitive>& primitives, std::uint32_t width, std::uint32_t height,
                std::uint8_t canvasMode, const UiPreparedTextures& prepared, std::string* error);
    void Release();

    const UiTextureProvider* Provider() const { return provider_; }

private:
    Tavro::Renderer::UiRenderBackend* backend_;
    const UiTextureProvider* provider_;
};

}  // namespace tavro::ui
