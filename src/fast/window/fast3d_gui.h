#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fast/window/imgui_draw_data_route.h"
#include "vorn/window/gui/Gui.h"

struct SDL_Window;
union SDL_Event;

namespace Vorn {
class GuiTexture;
}

namespace Fast {

class GfxRenderingAPI;
class ImGuiHostRenderer;
class Interpreter;
class Texture;

// GUI kinds: how ImGui reaches the window and the renderer.
inline constexpr int32_t kGuiKindOpenGL = 2;
inline constexpr int32_t kGuiKindSdlRenderer = 3;
inline constexpr int32_t kGuiKindVulkan = 4;

union GuiWindowHandles {
    struct {
        SDL_Window* Window;
        void* Context;
    } Opengl;
    struct {
        SDL_Window* Window;
    } Vulkan;
    void* Unused[3];
};

// What the window backend hands the GUI host once the window is open.
struct GuiWindowInitData {
    GuiWindowHandles Handles{};
    int32_t Kind = 0;
};

struct WindowEvent {
    SDL_Event* Sdl = nullptr;
};

// A texture the GUI host registered by name.
struct GuiTextureMetadata {
    uint32_t RendererTextureId = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// The renderer's GUI host: connects ImGui to the window backend and the rendering API, places and
// sizes the game picture in "Main Game", and keeps the GUI textures. On the Vulkan path it adds the
// graphics settings windows and their persistence. Main thread only.
class TavroGuiKeyChanges;

class Fast3dGui : public Vorn::Gui {
public:
    struct RendererRouting {
        GuiRenderRoute NewFrame;
        GuiRenderRoute DrawData;
    };

    Fast3dGui();
    explicit Fast3dGui(std::vector<std::shared_ptr<Vorn::GuiWindow>> guiWindows);
    // The renderer textures are not deleted: the rendering API is gone by then.
    ~Fast3dGui() override;

    bool SupportsViewports() override;
    void DrawFloatingWindows() override;
    void DrawMenu() override;
    void DrawGame() override;
    void CalculateGameViewport() override;
    void ImGuiBackendNewFrame() override;
    void ImGuiWMNewFrame() override;
    void ImGuiWMInit() override;
    void ImGuiWMShutdown() override;
    void ImGuiBackendInit() override;
    void ImGuiBackendShutdown() override;
    void ImGuiRenderDrawData(ImDrawData* drawData) override;

    // Once, by the window backend after it opened the window.
    void Init(GuiWindowInitData initData);
    // Every SDL event, before the backend handles it.
    void HandleWindowEvents(WindowEvent event);
    void ToggleTavroGraphicsWindow();
    void SetRendererRouting(RendererRouting routing);
    void ApplyResolutionChanges();
    int16_t GetIntegerScaleFactor();

    bool HasTextureByName(const std::string& name);
    // The handle ImGui::Image takes; null when the name is not registered.
    void* GetTextureByName(const std::string& name);
    void* GetTextureById(int id);
    ImVec2 GetTextureSize(const std::string& name);
    // Uploads the RGBA8 image and registers it, replacing (and deleting) a texture of the same name.
    void LoadTextureFromResource(const std::string& name, std::shared_ptr<Vorn::GuiTexture> texture);
    void LoadTextureFromRawImage(const std::string& name, const std::string& path);
    void LoadGuiTexture(const std::string& name, const std::string& path, const ImVec4& tint);
    // Refused types and data shorter than the image are logged and register nothing.
    void LoadGuiTexture(const std::string& name, const Texture& texture, const ImVec4& tint);
    void UnloadTexture(const std::string& name);
    void SyncTavroVulkanMousePosition();

private:
    std::shared_ptr<Interpreter> LockInterpreter() const;
    // The live interpreter with its rendering API as the ImGui host; empty unless that API hosts it.
    struct ImGuiHost {
        std::shared_ptr<Interpreter> interpreter;
        ImGuiHostRenderer* renderer = nullptr;
        explicit operator bool() const { return renderer != nullptr; }
    };
    ImGuiHost LockImGuiHost() const;
    // The interpreter's rendering API; the interpreter must be alive.
    GfxRenderingAPI* RenderingApi() const;
    SDL_Window* NativeWindow() const;
    void UploadAndRegister(const std::string& name, const uint8_t* rgba8, int32_t width, int32_t height);
    // Begins "Main Game" with the style it is drawn in.
    void BeginMainGame();
    void UpdateInterfaceCursor();

    std::weak_ptr<Interpreter> mInterpreter;
    GuiWindowInitData mInitData{};
    RendererRouting mRendererRouting;
    bool mOpenGlDeviceObjectsMade = false;  // by a routed first new frame
    bool mInterfaceCursorForced = false;
    bool mGraphicsWindowLimitReported = false;  // under OpenGL, at the first press of its shortcut
    std::unordered_map<std::string, GuiTextureMetadata> mGuiTextures;
    // On the Vulkan path: key releases ImGui would see in the frame of their press.
    std::unique_ptr<TavroGuiKeyChanges> mKeyChanges;
};

}  // namespace Fast
