#include "tavro_native/launcher/harness/tavro_demo_host_context.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "fast/tavro/settings/host_notice.h"
#include "fast/texture/ResourceFactoryBinaryTexture.h"
#include "fast/window/fast3d_window.h"
#include "platform/durable_replace.h"
#include "platform/executable_path.h"
#include "tavro_native/launcher/harness/config_value_report.h"
#include "tavro_native/launcher/harness/tavro_native_game_bootstrap.h"
#include "vorn/Context.h"
#include "vorn/audio/AudioSettings.h"
#include "vorn/config/Config.h"
#include "vorn/config/ConsoleVariable.h"
#include "vorn/controller/controldeck/LegacyControlDeck.h"
#include "vorn/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"
#include "vorn/resource/ResourceManager.h"

namespace fs = std::filesystem;

namespace {

std::string ForwardSlashes(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

void Require(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

}  // namespace

std::string ResolveHostResourcePath(const fs::path& path) {
    if (ForwardSlashes(path.string()).find(":/") != std::string::npos) {
        return ForwardSlashes(path.lexically_normal().string());
    }
    return fs::absolute(path).string();
}

void InitContextForDemo(const Args& args) {
    // The framework's own files (logs, the GUI layout) go beside the configuration, never into whatever
    // folder the run was started from.
    std::error_code absoluteError;
    const fs::path configPath =
        args.configFile.empty() ? fs::path() : fs::absolute(args.configFile, absoluteError);
    if (!configPath.empty() && !absoluteError) Vorn::Context::SetAppDirectoryPath(configPath.parent_path().string());
    const std::string configFile = configPath.empty() || absoluteError ? args.configFile : configPath.string();

    // Two copies on one configuration would each save over the other's settings. A marker there
    // belongs to the running copy, in its first minute: no sign of a crash.
    // What the lock's look had to fall back on, for the log once it is up.
    std::vector<std::string> lockLines;
    std::optional<std::string> startNotice = LockDataFolderForDemo(configFile, &lockLines);
    // Next, so that a start failing in any later step leaves the marker for the next start.
    if (!startNotice) startNotice = ArmLaunchMarker(configFile);

    // Without the folder the run goes on without a log file (the logger says so).
    const std::string logs = Vorn::Context::GetPathRelativeToAppDirectory("logs");
    std::error_code logsError;
    fs::create_directories(logs, logsError);
    if (logsError) std::cerr << "The log folder " << logs << " could not be made: " << logsError.message() << std::endl;

    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance(args.windowTitle, args.shortName, configFile);
    Require(context != nullptr, "failed to create runtime/quarrow context");
    Require(context->InitLogging(spdlog::level::debug, spdlog::level::warn) && context->InitConfiguration() &&
                context->InitConsoleVariables(),
            "failed to initialize base runtime/quarrow context services");
    if (startNotice) SPDLOG_WARN("{}", *startNotice);
    for (const std::string& line : lockLines) SPDLOG_WARN("{}", line);

    // A throughput run must not wait for the display.
    if (args.throughputBenchmark) context->GetConsoleVariables()->SetInteger(".VsyncEnabled", 0);

    // Written on every start, so a stored configuration cannot start the run full screen or at
    // another size.
    const std::shared_ptr<Vorn::Config> config = context->GetConfig();
    TavroNativeGame::ConfigValueReport stored(*config);
    stored.WindowSize("Window.Width", args.width);
    stored.WindowSize("Window.Height", args.height);
    stored.Flag("Window.Fullscreen.Enabled", false);
    // The stored full-screen size is not read by a windowed start: one that is no size would stay in the
    // file unsaid, so it is replaced here by the size taken where the file holds none.
    const bool fullscreenWidth = stored.FullscreenSize("Window.Fullscreen.Width", Fast::kDefaultFullscreenWidth);
    const bool fullscreenHeight = stored.FullscreenSize("Window.Fullscreen.Height", Fast::kDefaultFullscreenHeight);
    if (args.windowBackendId >= 0) stored.WindowBackend("Window.Backend.Id", args.windowBackendId);
    stored.Say();
    config->SetBool("Window.Fullscreen.Enabled", false);
    if (fullscreenWidth) config->SetUInt("Window.Fullscreen.Width", Fast::kDefaultFullscreenWidth);
    if (fullscreenHeight) config->SetUInt("Window.Fullscreen.Height", Fast::kDefaultFullscreenHeight);
    config->SetInt("Window.Width", static_cast<std::int32_t>(args.width));
    config->SetInt("Window.Height", static_cast<std::int32_t>(args.height));
    if (args.windowBackendId >= 0) config->SetInt("Window.Backend.Id", args.windowBackendId);

    std::vector<std::string> archives{ResolveHostResourcePath(args.resourceRoot)};
    // The framework's own resources (the OpenGL combiner template) ship beside the program.
    if (const std::optional<fs::path> program = tavro_platform::ExecutablePath()) {
        const fs::path framework = program->parent_path() / "f3d.vkz";
        std::error_code frameworkError;
        if (fs::is_regular_file(framework, frameworkError)) archives.push_back(framework.string());
    }
    for (const fs::path& archive : args.extraArchives) archives.push_back(ResolveHostResourcePath(archive));
    Require(context->InitResourceManager(archives, std::unordered_set<std::uint32_t>{}, 1, false),
            "failed to mount native demo resources");
    Fast::RegisterTextureFactories(*context->GetResourceManager()->GetResourceLoader());

    Require(context->InitControlDeck(std::make_shared<Quarrow::Legacy::ControlDeck>()),
            "failed to initialize control deck");
    Require(context->InitCrashHandler() && context->InitConsole() && context->InitEventSystem() &&
                context->InitFileDropMgr(),
            "failed to initialize runtime/quarrow support services");

    auto window = std::make_shared<Fast::Fast3dWindow>(std::vector<std::shared_ptr<Vorn::GuiWindow>>{});
    if (args.renderer == "vulkan" || args.renderer == "nri") window->EnableTavroVulkanBackend();
    Require(context->InitWindow(window), "failed to initialize Fast3dWindow");
    if (startNotice) Fast::Tavro::PostHostNotice(*startNotice, true);
    // Said on standard error and in the log when the configuration was opened; the window shows it too.
    if (const std::string notice = config->ReadNotice(); !notice.empty()) Fast::Tavro::PostHostNotice(notice, true);

    std::error_code error;
    const std::string mappings = fs::is_directory(args.resourceRoot, error)
                                     ? (args.resourceRoot / "gamecontrollerdb.txt").string()
                                     : Vorn::Context::LocateFileAcrossAppDirs("gamecontrollerdb.txt");
    Require(context->GetControlDeck()->GetConnectedPhysicalDeviceManager()->Initialize(mappings),
            "failed to initialize SDL controller input");

    const auto sampleRate = static_cast<std::int32_t>(args.audioSampleRate);
    const auto sampleLength = static_cast<std::int32_t>(args.audioSampleLength);
    const auto desiredBuffered = static_cast<std::int32_t>(args.audioDesiredBuffered);
    Require(sampleRate != 0 && sampleLength != 0 && desiredBuffered > 0, "native demo audio format is invalid");
    Require(context->InitAudio(Vorn::AudioSettings{sampleRate, sampleLength, desiredBuffered, 0}),
            "failed to initialize native demo audio output");
    // The window and audio readers replace what they cannot take and go on; said here, once each.
    TavroNativeGame::ConfigValueReport replaced(*config);
    replaced.TakeReplaced();
    replaced.Say();

    window->SetCursorVisibility(true);
}

void DestroyContextForDemo() noexcept {
    try {
        if (Vorn::Context* context = Vorn::Context::GetRawInstance()) {
            if (const std::shared_ptr<Vorn::ControlDeck> deck = context->GetControlDeck()) {
                if (const auto manager = deck->GetConnectedPhysicalDeviceManager()) manager->Shutdown();
            }
        }
        Vorn::Context::DestroyInstance();
    } catch (...) {
        // Teardown runs on the way out of a failed run too; there is nobody left to tell.
    }
}

void LogFatalErrorForDemo(const char* message) noexcept {
    try {
        const Vorn::Context* context = Vorn::Context::GetRawInstance();
        if (context == nullptr) return;
        const std::shared_ptr<spdlog::logger> logger = context->GetLogger();
        if (!logger) return;
        logger->critical("tavro_native_game: {}", message != nullptr ? message : "unknown error");
        logger->flush();
    } catch (...) {
    }
}

Fast::Fast3dWindow* GetActiveFast3dWindowForDemo() {
    const Vorn::Context* context = Vorn::Context::GetRawInstance();
    const std::shared_ptr<Vorn::Window> window = context != nullptr ? context->GetWindow() : nullptr;
    auto* fast3d = dynamic_cast<Fast::Fast3dWindow*>(window.get());
    if (fast3d == nullptr) throw std::runtime_error("active runtime/quarrow window is not Fast3dWindow");
    return fast3d;
}

Fast::GfxRenderingAPI* GetActiveRenderingApiForDemo(Fast::Fast3dWindow& window) {
    Fast::GfxRenderingAPI* api = window.GetCurrentRenderingAPI();
    if (api == nullptr) throw std::runtime_error("Fast3dWindow did not expose a rendering API");
    return api;
}

void WriteJsonFile(const fs::path& path, const nlohmann::json& document) {
    if (path.empty()) return;
    // Built before anything is opened, and outside bytes in guest text cost a character, so a
    // document that cannot be written never replaces an earlier one.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // A device, pipe or link is written through, as before: replacing it would put a plain file
    // in its place.
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(path, statusError);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        int error = errno;
        if (out != nullptr && std::fclose(out) != 0 && written) {
            written = false;
            error = errno;
        }
        if (!written) {
            throw std::runtime_error(
                tavro_platform::DescribeWriteFailure("could not write JSON file", path, error != 0 ? error : EIO));
        }
        return;
    }
    tavro_platform::ReplacementFailure failure;
    if (!tavro_platform::ReplaceFileContents(path, {text}, &failure)) {
        throw std::runtime_error(tavro_platform::DescribeReplacementFailure("JSON file", failure));
    }
}
