// One frame of the settings window on the "Material editor" tab, with a material open, through
// Dear ImGui's SDL2 and OpenGL3 back ends; any GL debug error fails the test.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fast/tavro/settings/window/graphics_settings_window.h"
#include "tavro_native/texturepack/razizi_texture_png.h"
#include "tavro_test/opengl_libraries.h"
#include "tavro_test/temp_dir.h"
#include "vorn/config/Config.h"
#include "vorn/frontend/Frontend.h"
#include "window_frames.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's start-up leaves allocations of the system's D-Bus library behind on purpose.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace Fast::Tavro {
namespace {

// Writes a pack holding one material to a temporary directory, waits for the runtime to load it,
// then draws eight frames of the settings panel into a real SDL window with that material's
// document open. GL messages arrive through a callback that collects the serious ones in a global
// list, which must be empty at the end. The callback goes in before the ImGui back ends start, so
// their own set-up calls are watched too. The panel lives in an inner scope and is gone before
// ImGui, the GL context and the window are torn down.
[[maybe_unused]] const bool kOpenGLLibrariesPinned = tavro_test::PinOpenGlLibraries();

namespace fs = std::filesystem;
using ::Tavro::Renderer::RaziziTexturePackRuntime;

constexpr int kWidth = 1200;
constexpr int kHeight = 1400;

// Global because the callback is a plain function and is registered with a null user pointer. It
// has no lock, which relies on synchronous debug output below.
std::vector<std::string> debugErrors;

// Either condition is enough: an error of low severity is kept, and so is a high severity message
// of another type, while a medium performance hint is dropped. The text is copied because the
// pointer belongs to GL.
void APIENTRY OnDebugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message,
                             const void*) {
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH) debugErrors.emplace_back(message);
}

using DebugCallbackSetter = void(APIENTRY*)(GLDEBUGPROC, const void*);

// Walks ImGui's internal pool of tab bars, nested ones included, and asks for the named tab. A tab
// is found only after it has been submitted once, and the request takes effect when its bar is
// next laid out, so the caller repeats this over several frames.
void SelectTab(const char* name) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    for (int n = 0; n < g.TabBars.GetMapSize(); ++n) {
        ImGuiTabBar* bar = g.TabBars.TryGetMapData(n);
        if (bar == nullptr) continue;
        for (const ImGuiTabItem& tab : bar->Tabs) {
            if (std::string(bar->GetTabName(&tab)) == name && bar->SelectedTabId != tab.ID) {
                bar->NextSelectedTabId = tab.ID;
            }
        }
    }
}

TEST(MaterialEditorGlFrame, SettingsWindowDrawsTheEditorWithoutGlErrors) {
    tavro_test::TempDir dir;
    const fs::path pack = dir.Path() / "pack";
    fs::create_directories(pack);
    std::ofstream(pack / "0000000000000BBB.material.json") << R"({"schema": "corvane.pbr-material", "version": 1})";
    const std::vector<std::uint8_t> orm(2 * 2 * 4, 200);
    ::Tavro::Renderer::WriteRaziziTexturePng(pack / "0000000000000BBB_orm.png", 2, 2, orm);
    ::Tavro::Renderer::RaziziTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = dir.Path();
    configuration.loadDirectory = pack;
    RaziziTexturePackRuntime& runtime = RaziziTexturePackRuntime::Instance();
    runtime.Configure(configuration);
    // Polls about once a millisecond, up to 60000 times, so a stuck load ends in the size check
    // below instead of hanging the test.
    for (int i = 0; i < 60000 && runtime.Snapshot().busy; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto catalog = runtime.MaterialCatalog();
    ASSERT_EQ(catalog.size(), 1u);

    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL reads these attributes when the window and context are created, so they must be set
    // first. Debug output is core from OpenGL 4.3.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("Material editor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    auto setCallback = reinterpret_cast<DebugCallbackSetter>(SDL_GL_GetProcAddress("glDebugMessageCallback"));
    ASSERT_NE(setCallback, nullptr);
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    // A driver may give a context without the debug flag, and then silence from the callback would
    // prove nothing.
    ASSERT_NE(flags & GL_CONTEXT_FLAG_DEBUG_BIT, 0) << "no debug context";
    glEnable(GL_DEBUG_OUTPUT);
    // Messages now arrive inside the GL call that caused them, on this thread, so the list is
    // complete when it is checked.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    setCallback(OnDebugMessage, nullptr);

    ImGui::CreateContext();
    // Without an ini file, no saved window layout is read or left behind.
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(ImGui_ImplSDL2_InitForOpenGL(window, context));
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330"));
    {
        // Declared before the panel, which is built on its runtime, and so destroyed after it.
        window_test::Run run;
        auto config = std::make_shared<Vorn::Config>("None");
        GraphicsSettingsPanel panel(*run.runtime, [config] { return config; });
        PbrMaterialEditorState& editor = panel.MaterialEditor();
        editor.document = OpenMaterialDocument(pack, catalog[0].hash, &catalog[0].material);
        SondrelFrontend::RequestedSettingsPage = 9;  // Advanced: grass and materials
        for (int frame = 0; frame < 8; ++frame) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) ImGui_ImplSDL2_ProcessEvent(&event);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize);
            panel.Draw();
            ImGui::End();
            // Runs after the panel has submitted its tabs; the choice shows from the next frame.
            SelectTab("Material editor");
            ImGui::Render();
            glViewport(0, 0, kWidth, kHeight);
            glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            SDL_GL_SwapWindow(window);
        }
        // The editor was drawn: it fetched the material list and polled the document's loads.
        EXPECT_EQ(editor.materials.size(), 1u);
        EXPECT_NE(editor.materialsGeneration, 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        SondrelFrontend::RequestedSettingsPage = -1;
    }
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(debugErrors.empty()) << debugErrors.front();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // The runtime is a shared instance that outlives this test, so it is pointed away from the
    // temporary pack.
    configuration = {};
    configuration.userDirectory = dir.Path();
    configuration.loadDirectory = dir.Path() / "none";
    runtime.Configure(configuration);
}

}  // namespace
}  // namespace Fast::Tavro
