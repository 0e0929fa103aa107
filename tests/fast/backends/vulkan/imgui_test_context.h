#pragma once

#include <imgui.h>

#include "fast/backends/vulkan/gfx_vulkan.h"

namespace vulkan_backend_test {

// An ImGui context of a display size, no settings file and 60 frames a second, for the life of the
// object. The renderer's ImGui back end goes before the context, also when a test stops midway.
class ScopedImGuiContext {
public:
    ScopedImGuiContext(Fast::GfxRenderingAPIVulkan& renderer, float width, float height)
        : renderer_(renderer), context_(ImGui::CreateContext()) {
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
    }
    ~ScopedImGuiContext() {
        renderer_.ShutdownImGuiBackend();
        ImGui::DestroyContext(context_);
    }
    ScopedImGuiContext(const ScopedImGuiContext&) = delete;
    ScopedImGuiContext& operator=(const ScopedImGuiContext&) = delete;

private:
    Fast::GfxRenderingAPIVulkan& renderer_;
    ImGuiContext* context_;
};

}  // namespace vulkan_backend_test
