#pragma once

struct ImDrawData;

namespace Fast {

// A rendering API that hosts the ImGui renderer back end itself (the Vulkan one); the GUI host hands
// it the frame's ImGui work instead of rendering through a back end of its own.
class ImGuiHostRenderer {
public:
    virtual ~ImGuiHostRenderer() = default;
    // False while the back end cannot be made yet; new frames retry.
    virtual bool InitImGuiBackend() = 0;
    virtual void ShutdownImGuiBackend() = 0;
    virtual void NewImGuiFrame() = 0;
    virtual void RenderImGuiDrawData(ImDrawData* drawData) = 0;
    virtual bool ImGuiBackendReady() const = 0;
};

}  // namespace Fast
