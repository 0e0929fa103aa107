#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {
namespace {

// Long enough to read the prompt, short enough that a blank screen fixes itself.
constexpr unsigned kPresentationConfirmationTimeoutMs = 15000;

std::uint64_t SteadyMilliseconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns) / 1'000'000u;
}

// A previous launch that ended early may have been killed by its display settings: start with
// those that always work.
void ResetToSafePresentation(GraphicsSettings& settings) {
    settings.Window.Mode = GraphicsWindowMode::Windowed;
    settings.Output.Width = 1280;
    settings.Output.Height = 720;
    settings.RenderScale = 1.0f;
    settings.AA.Mode = AntiAliasingMode::Off;
    settings.AA.MsaaSamples = 1;
    settings.AA.Upscaler.Provider = UpscalerProvider::NIS;
    settings.AA.Upscaler.Quality = UpscalerQuality::Quality;
}

}  // namespace

GraphicsSettingsRuntime& GraphicsSettingsRuntime::Instance() {
    static GraphicsSettingsRuntime runtime(ProcessEnvironmentLookup(), SteadyMilliseconds,
                                           GraphicsSettingsPersistencePortSlot::Process());
    return runtime;
}

// The port slot is read together with the "Graphics" document, which does not exist yet; until then
// the runtime holds no port, loads nothing and stores nothing.
GraphicsSettingsRuntime::GraphicsSettingsRuntime(const GraphicsEnvironmentLookup& environment,
                                                 GraphicsMillisecondClock clock,
                                                 const GraphicsSettingsPersistencePortSlot&)
    : clock_(std::move(clock)),
      service_(GraphicsSettings{}),
      presentation_(kPresentationConfirmationTimeoutMs) {
    // No other thread can reach the object yet: nothing here takes the mutex.
    GraphicsSettings candidate;
    candidate.Preset = GraphicsPreset::Custom;
    bool adopt = false;

    environmentOverridesActive_ = HasGraphicsSettingsOverride(environment);
    if (ApplyGraphicsSettingsOverrides(candidate, environment)) {
        candidate.Preset = GraphicsPreset::Custom;
        adopt = true;
    }

    // Without an adopted candidate the defaults are current, and they are safe already.
    bool rewrite = false;
    if (adopt) {
        const std::optional<std::string> reason = environment("CORVANE_SAFE_PRESENTATION");
        if (reason && !reason->empty()) {
            ResetToSafePresentation(candidate);
            SPDLOG_WARN(
                "TAVRO graphics: {}; display, resolution, anti-aliasing and upscaler settings were "
                "reset to their defaults",
                *reason);
            const std::string line = "CORVANE_SAFE_PRESENTATION reason=\"" + *reason + "\"\n";
            std::fputs(line.c_str(), stderr);
            std::fflush(stderr);
            rewrite = true;
        }
        service_ = GraphicsSettingsService(std::move(candidate));
    }
    if (rewrite && !environmentOverridesActive_) {
        PersistCurrentLocked();
    }
}

std::uint64_t GraphicsSettingsRuntime::NowMs() const {
    return clock_();
}

}  // namespace Fast::Tavro
