// Performs the launcher's start-up order step by step, as the program does, over a resource root:
// the control deck and audio of this build, the application window on OpenGL with the test rendering
// API. After each step it prints "step <n>:" and the services the context holds; a failed step prints
// "start-up stopped at step <n>" and ends with 1, as the launcher's fatal error does. Then it tears the
// context down with the log at trace level, so each release is logged in order.
// Usage: vorn_startup_driver <resource root>; run on a display.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

#include "fast/backends/gfx_sdl2/gfx_window_backend_sdl2.h"
#include "fast/texture/ResourceFactoryBinaryTexture.h"
#include "fast/window/fast3d_window.h"
#include "fast/window/window_backend_pairs.h"
#include "tavro_test/test_opengl_rendering_api.h"
#include "vorn/Context.h"
#include "vorn/audio/AudioSettings.h"
#include "vorn/config/Config.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/resource/ResourceManager.h"
#include "tavro_test/opengl_libraries.h"

// SDL's session-bus connection keeps one buffer that it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// The leak check sees only this program's allocations (see PinOpenGlLibraries).
[[maybe_unused]] const bool kOpenGLLibrariesPinned = tavro_test::PinOpenGlLibraries();

void Report(int step) {
    std::string line = "step " + std::to_string(step) + ":";
    if (const Vorn::Context* c = Vorn::Context::GetRawInstance()) {
        const std::pair<bool, const char*> services[] = {
            {c->GetLogger() != nullptr, "logger"},           {c->GetConfig() != nullptr, "config"},
            {c->GetConsoleVariables() != nullptr, "cvars"},  {c->GetResourceManager() != nullptr, "resources"},
            {c->GetControlDeck() != nullptr, "deck"},        {c->GetCrashHandler() != nullptr, "crash"},
            {c->GetConsole() != nullptr, "console"},         {c->GetEventSystem() != nullptr, "events"},
            {c->GetFileDropMgr() != nullptr, "filedrop"},    {c->GetWindow() != nullptr, "window"},
            {c->GetAudio() != nullptr, "audio"}};
        for (const auto& [present, name] : services) {
            if (present) line += std::string(" ") + name;
        }
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int Stop(int step) {
    std::printf("start-up stopped at step %d\n", step);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::filesystem::path root = argv[1];

    std::filesystem::create_directories("logs");
    Report(1);
    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Startup Title", "startup", "startup.json");
    Report(2);
    if (!context->InitLogging(spdlog::level::debug, spdlog::level::warn) || !context->InitConfiguration() ||
        !context->InitConsoleVariables()) {
        return Stop(3);
    }
    Report(3);
    Report(4);  // not a throughput run: vertical synchronisation stays as configured
    {
        const std::shared_ptr<Vorn::Config> config = context->GetConfig();
        config->SetBool("Window.Fullscreen.Enabled", false);
        config->SetInt("Window.Width", 640);
        config->SetInt("Window.Height", 480);
        config->SetInt("Window.Backend.Id", Fast::kWindowBackendOpenGL);
    }
    Report(5);
    if (!context->InitResourceManager({root.string()}, {}, 1, false)) return Stop(6);
    Report(6);
    if (!Fast::RegisterTextureFactories(*context->GetResourceManager()->GetResourceLoader())) return Stop(7);
    Report(7);
    if (!context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>())) return Stop(8);
    Report(8);
    if (!context->InitCrashHandler() || !context->InitConsole() || !context->InitEventSystem() ||
        !context->InitFileDropMgr()) {
        return Stop(9);
    }
    Report(9);
    Fast::RegisterWindowBackendPair(Fast::kWindowBackendOpenGL, [] {
        Fast::WindowBackendPair pair;
        pair.RenderingApi = std::make_unique<tavro_test::TestOpenGLRenderingAPI>();
        pair.WindowBackend = std::make_unique<Fast::GfxWindowBackendSDL2>();
        return pair;
    });
    // The run's renderer is OpenGL, so the Vulkan backend is not enabled.
    if (!context->InitWindow(std::make_shared<Fast::Fast3dWindow>())) return Stop(10);
    Report(10);
    const std::string mappings = std::filesystem::is_directory(root)
                                     ? (root / "gamecontrollerdb.txt").string()
                                     : Vorn::Context::LocateFileAcrossAppDirs("gamecontrollerdb.txt");
    if (!context->GetControlDeck()->GetConnectedPhysicalDeviceManager()->Initialize(mappings)) return Stop(11);
    Report(11);
    if (!context->InitAudio(Vorn::AudioSettings{44100, 1024, 2480, 0})) return Stop(12);
    Report(12);
    context->GetWindow()->SetCursorVisibility(true);
    std::printf("cursor shown: %d\n", SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE);
    Report(13);

    context->GetControlDeck()->GetConnectedPhysicalDeviceManager()->Shutdown();
    context->GetLogger()->set_level(spdlog::level::trace);
    Vorn::Context::DestroyInstance();
    return 0;
}
