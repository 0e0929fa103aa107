// Starts the framework context as the program does, in a process of its own, and reports on standard
// output what the start left: "error=<text>" for a failed start, else "ok"; then the rendering API's
// name, the window backend id in the configuration, whether the audio service exists and the
// safe-presentation reason the start set.
// Usage: tavro_demo_host_context_probe init|capture [key=value...] with the keys renderer, root,
// config, backend, buffered, title. "capture" starts on the Vulkan backend, presents frames 0 to 12
// cleared to red with the screenshot sequence "shots/run.bmp" from frame 10 every 5 frames, and
// reports the validation layer's warning and error counts. Run on a display.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/vulkan_window_backend_pair.h"
#include "fast/window/fast3d_window.h"
#include "tavro_native/launcher/harness/tavro_demo_host_context.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "vorn/Context.h"
#include "vorn/config/Config.h"
#include "vorn/resource/ResourceManager.h"
#include "vorn/resource/archive/ArchiveManager.h"

// SDL's session-bus connection keeps one buffer that it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::map<std::string, std::string> Options(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 2; i < argc; ++i) {
        const std::string text = argv[i];
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) options[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return options;
}

std::string Option(const std::map<std::string, std::string>& options, const std::string& key,
                   const std::string& fallback) {
    const auto found = options.find(key);
    return found != options.end() ? found->second : fallback;
}

void ReportContext() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    if (context == nullptr) return;
    if (const auto window = std::dynamic_pointer_cast<Fast::Fast3dWindow>(context->GetWindow())) {
        if (Fast::GfxRenderingAPI* api = window->GetCurrentRenderingAPI()) std::printf("api=%s\n", api->GetName());
    }
    if (const auto config = context->GetConfig()) {
        std::printf("backend_id=%d\n", config->GetInt("Window.Backend.Id", -999));
    }
    std::printf("audio=%d\n", context->GetAudio() != nullptr ? 1 : 0);
    if (const auto resources = context->GetResourceManager()) {
        const bool combiner = resources->GetArchiveManager()->HasFile("shaders/opengl/default.shader.glsl");
        std::printf("combiner_template=%d\n", combiner ? 1 : 0);
    }
}

void ReportSafePresentation() {
    const char* reason = std::getenv("CORVANE_SAFE_PRESENTATION");
    std::printf("safe=%s\n", reason != nullptr ? reason : "");
}

void Capture(const Args& args) {
    Fast::Fast3dWindow* window = GetActiveFast3dWindowForDemo();
    auto* vulkan = dynamic_cast<Fast::GfxRenderingAPIVulkan*>(GetActiveRenderingApiForDemo(*window));
    if (vulkan == nullptr) throw std::runtime_error("the window is not on the Vulkan backend");
    vulkan->SetPresentationSettingsHeld(true);
    FramebufferScreenshotState state;
    for (unsigned frame = 0; frame <= 12; ++frame) {
        vulkan->StartFrame();
        vulkan->SetClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        vulkan->ClearFramebuffer(true, true);
        MaybeWriteFramebufferScreenshot(args, *vulkan, window->GetWidth(), window->GetHeight(), frame, state,
                                        nullptr);
        vulkan->EndFrame();
        vulkan->FinishRender();
    }
    std::printf("captures=%u size=%ux%u\n", state.captureCount, state.pictureWidth, state.pictureHeight);
    const auto counters = vulkan->ValidationTelemetry().Snapshot();
    std::printf("validation=%d warnings=%llu errors=%llu\n", counters.vulkan_validation_enabled ? 1 : 0,
                static_cast<unsigned long long>(counters.vulkan_validation_warning_count),
                static_cast<unsigned long long>(counters.vulkan_validation_error_count));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string mode = argv[1];
    const auto options = Options(argc, argv);

    Args args;
    args.windowTitle = Option(options, "title", "Host Context Probe");
    args.shortName = "host_context_probe";
    args.configFile = Option(options, "config", "host_context_probe.json");
    args.resourceRoot = Option(options, "root", "root");
    args.renderer = Option(options, "renderer", mode == "capture" ? "vulkan" : "nri");
    args.windowBackendId = std::stoi(Option(options, "backend", "-1"));
    args.audioDesiredBuffered = static_cast<std::uint32_t>(std::stoul(Option(options, "buffered", "2480")));
    args.width = 160;
    args.height = 120;
    if (mode == "capture") {
        args.screenshot = "shots/run.bmp";
        args.screenshotSequence = true;
        args.screenshotStartFrame = 10;
        args.screenshotInterval = 5;
    }

    // What the program registers before the window starts. This build has no OpenGL backend, so a
    // start that does not enable Vulkan finds no backend it can make.
    Fast::RegisterVulkanWindowBackendPair();

    int status = 0;
    try {
        InitContextForDemo(args);
        std::printf("ok\n");
        if (mode == "capture") Capture(args);
    } catch (const std::exception& error) {
        std::printf("error=%s\n", error.what());
        status = 1;
    }
    ReportContext();
    ReportSafePresentation();
    std::fflush(stdout);
    // As the program does: every run that returns clears the marker, a failed one too.
    ClearLaunchMarkerForDemo();
    DestroyContextForDemo();
    return status;
}
