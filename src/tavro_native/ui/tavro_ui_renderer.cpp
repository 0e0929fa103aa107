#include "tavro_native/ui/tavro_ui_renderer.h"

namespace tavro::ui {

UiPreparedTextures VarmoUiFast3dRenderer::PrepareTextures(const std::vector<UiPrimitive>&) { return {}; }

void VarmoUiFast3dRenderer::Stage(UiPreparedTextures) {}

bool VarmoUiFast3dRenderer::Render(const std::vector<UiPrimitive>& primitives, std::uint32_t, std::uint32_t,
                                   std::uint8_t, const UiPreparedTextures&, std::string* error) {
    if (primitives.empty()) return true;
    if (error != nullptr) *error = "interface rendering is not available in this build";
    return false;
}

void VarmoUiFast3dRenderer::Release() {}

}  // namespace tavro::ui

namespace Tavro::Renderer {

UiRenderBackend::~UiRenderBackend() = default;

}  // namespace Tavro::Renderer
