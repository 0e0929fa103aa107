#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/capability_rules.h"
#include "fast/tavro/settings/graphics_setting_names.h"
#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {

GraphicsCapabilities GraphicsSettingsRuntime::Capabilities() const {
    const std::lock_guard lock(mutex_);
    return capabilities_;
}

void GraphicsSettingsRuntime::SetCapability(GraphicsCapability id, bool available,
                                            std::string reason) {
    const std::lock_guard lock(mutex_);
    capabilities_.Set(id, available, std::move(reason));
}

void GraphicsSettingsRuntime::CapabilitiesPublished() {
    const std::lock_guard lock(mutex_);
    if (!overrideModesUnchecked_) return;
    overrideModesUnchecked_ = false;
    GraphicsSettings trimmed = service_.Current();
    std::vector<GraphicsSettingsIssue> issues =
        Validation::TrimModesToCapabilities(trimmed, ForStoredChoices(capabilities_));
    if (issues.empty()) return;
    for (const GraphicsSettingsIssue& issue : issues) {
        // Under the variables that asked for the setting.
        std::string source = "TAVRO graphics override";
        const std::string setting = SettingOfPath(issue.Path);
        for (const GraphicsOverrideAsk& ask : overrideAsks_) {
            if (std::find(ask.Settings.begin(), ask.Settings.end(), setting) != ask.Settings.end()) {
                source += " " + ask.Variable;
            }
        }
        LogGraphicsSettingsIssues(source, {issue});
    }
    service_.StageValidated({std::move(trimmed), std::move(issues)});
    if (service_.ApplyPending()) {
        ++revision_;
        service_.ConfirmCurrent();
    }
}

std::vector<GraphicsOverrideAsk> GraphicsSettingsRuntime::OverrideAsks() const {
    const std::lock_guard lock(mutex_);
    return overrideAsks_;
}

void GraphicsSettingsRuntime::PublishDisplayMetrics(GraphicsDisplayMetrics metrics) {
    const std::lock_guard lock(mutex_);
    // The renderer publishes no scene extent; the one published separately holds while the
    // output it was measured for stays the same.
    if (metrics.OutputWidth == displayMetrics_.OutputWidth &&
        metrics.OutputHeight == displayMetrics_.OutputHeight &&
        metrics.RenderScale == displayMetrics_.RenderScale) {
        metrics.SceneWidth = displayMetrics_.SceneWidth;
        metrics.SceneHeight = displayMetrics_.SceneHeight;
    }
    displayMetrics_ = metrics;
}

GraphicsDisplayMetrics GraphicsSettingsRuntime::DisplayMetrics() const {
    const std::lock_guard lock(mutex_);
    return displayMetrics_;
}

void GraphicsSettingsRuntime::PublishSceneExtent(std::uint32_t width, std::uint32_t height) {
    const std::lock_guard lock(mutex_);
    displayMetrics_.SceneWidth = width;
    displayMetrics_.SceneHeight = height;
}

void GraphicsSettingsRuntime::PublishGlobalIlluminationStatus(GlobalIlluminationProviderStatus status) {
    const std::lock_guard lock(mutex_);
    globalIlluminationStatus_ = std::move(status);
}

GlobalIlluminationProviderStatus GraphicsSettingsRuntime::GlobalIlluminationStatus() const {
    const std::lock_guard lock(mutex_);
    return globalIlluminationStatus_;
}

void GraphicsSettingsRuntime::PublishReflectionSkipReason(std::string reason) {
    const std::lock_guard lock(mutex_);
    reflectionSkipReason_ = std::move(reason);
}

std::string GraphicsSettingsRuntime::ReflectionSkipReason() const {
    const std::lock_guard lock(mutex_);
    return reflectionSkipReason_;
}

void GraphicsSettingsRuntime::PublishDirectionalShadowLight(std::string text) {
    const std::lock_guard lock(mutex_);
    directionalShadowLight_ = std::move(text);
}

std::string GraphicsSettingsRuntime::DirectionalShadowLight() const {
    const std::lock_guard lock(mutex_);
    return directionalShadowLight_;
}

void GraphicsSettingsRuntime::PublishSceneEnvironment(
    const Fast::Renderer3ds::PicaEnvironmentLighting& environment) {
    const std::lock_guard lock(mutex_);
    sceneEnvironment_ = environment;
}

bool GraphicsSettingsRuntime::NativePresentationOverrideActive() const {
    const std::lock_guard lock(mutex_);
    return nativePresentationOverride_;
}

void GraphicsSettingsRuntime::ToggleNativePresentationOverride() {
    const std::lock_guard lock(mutex_);
    nativePresentationOverride_ = !nativePresentationOverride_;
    ++revision_;
    SPDLOG_INFO("F2 native presentation override: {}", nativePresentationOverride_ ? "on" : "off");
}

}  // namespace Fast::Tavro
