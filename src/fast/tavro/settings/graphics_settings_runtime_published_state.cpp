/*
 * Keeps what other parts report to the runtime, such as capabilities, display metrics, status
 * texts and the scene's lighting, under one mutex, and hands out copies. Setting a capability
 * rechecks nothing by itself: CapabilitiesPublished does that, once for the stored MSAA count and
 * once for modes asked for by overrides, so the capabilities have to be set before it is called.
 * Corrections pass through the settings service as stage, apply and confirm, and raise revision_
 * so that readers notice. Methods ending in Locked expect the caller to hold mutex_.
 */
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
#include "fast/tavro/settings/host_notice.h"
#include "platform/standard_error_echo.h"

namespace Fast::Tavro {

GraphicsCapabilities GraphicsSettingsRuntime::Capabilities() const {
    const std::lock_guard lock(mutex_);
    return capabilities_;
}

void GraphicsSettingsRuntime::SetCapability(GraphicsCapability id, bool available,
                                            std::string reason) {
    const std::lock_guard lock(mutex_);
    // Current settings and revision_ stay untouched here. SnapshotForRendering reads the
    // capabilities on each call, so a change still reaches the next snapshot.
    capabilities_.Set(id, available, std::move(reason));
}

namespace {

// "1x and 4x": the sample counts the published capabilities offer.
std::string OfferedMsaaCounts(const GraphicsCapabilities& capabilities) {
    // 1x needs no capability, so the list is never empty and the text always names at least one
    // count.
    std::vector<std::string> counts{"1x"};
    for (const std::uint8_t samples : {2, 4, 8}) {
        if (Validation::OffersMsaaSamples(capabilities, samples)) counts.push_back(std::to_string(samples) + "x");
    }
    std::string text;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // The last entry is joined with "and", the ones before it with commas: three counts give
        // "1x, 2x and 4x", two give "1x and 4x", and one stands alone.
        text += (i == 0 ? "" : i + 1 == counts.size() ? " and " : ", ") + counts[i];
    }
    return text;
}

}  // namespace

void GraphicsSettingsRuntime::CheckStoredMsaaLocked() {
    // Cleared before the early returns, so the check runs once whatever it finds.
    storedMsaaUnchecked_ = false;
    GraphicsSettings corrected = service_.Current();
    if (corrected.AA.Mode != AntiAliasingMode::MSAA) return;
    // Taken before CheckMsaaSamples gets the settings to correct, because the message below names
    // the count that was stored.
    const unsigned samples = corrected.AA.MsaaSamples;
    const GraphicsCapabilities capabilities = ForStoredChoices(capabilities_);
    if (Validation::OffersMsaaSamples(capabilities, corrected.AA.MsaaSamples)) return;
    // As the settings page would: the nearest count the device offers, or Off when it offers none.
    const bool turnedOff = Validation::NearestOfferedMsaaSamples(capabilities, corrected.AA.MsaaSamples) < 2;
    std::vector<GraphicsSettingsIssue> issues;
    // The message reads issues.front(), so this call has to add an issue. It is reached just for a
    // count the device does not offer.
    Validation::CheckMsaaSamples(corrected.AA, capabilities, issues);
    // As the configuration's other corrections: the file named, and where a start is watched; a count
    // the settings page greys out is said in the window too.
    const std::string location = persistencePort_ != nullptr ? persistencePort_->Location() : "the configuration";
    std::string line = "TAVRO graphics config \"" + location + "\" " + issues.front().Path + ": " +
                       issues.front().Message;
    if (turnedOff) line += ": MSAA " + std::to_string(samples) + "x is turned off";
    // With 1x and 4x on offer, a stored 8x gives a line ending in "(this device offers 1x and
    // 4x)". The list comes from the published capabilities, while the check above used the
    // ForStoredChoices view of them.
    line += " (this device offers " + OfferedMsaaCounts(capabilities_) + ")";
    tavro_platform::EchoToStandardError(line);
    PostHostNotice(line, true);
    // The count the player wrote is replaced: the block as read is kept first, as for the reader's own
    // corrections.
    KeepStoredBlockLocked();
    // Staged without a second validation, since the correction was made above. Both values are
    // moved away here, so the message has to be built before this point.
    service_.StageValidated({std::move(corrected), std::move(issues)});
    if (service_.ApplyPending()) {
        ++revision_;
        service_.ConfirmCurrent();
        // The corrected count now differs from the stored one, so the state says Unsaved before
        // the attempt to persist it.
        saveState_ = GraphicsSettingsSaveState::Unsaved;
        PersistCurrentLocked();
    }
}

void GraphicsSettingsRuntime::CapabilitiesPublished() {
    const std::lock_guard lock(mutex_);
    // Runs before the override check, so that the copy trimmed below already holds the corrected
    // sample count.
    if (storedMsaaUnchecked_) CheckStoredMsaaLocked();
    if (!overrideModesUnchecked_) return;
    // Cleared before the trimming, so a later call does not repeat the check or its log lines.
    overrideModesUnchecked_ = false;
    GraphicsSettings trimmed = service_.Current();
    std::vector<GraphicsSettingsIssue> issues =
        Validation::TrimModesToCapabilities(trimmed, ForStoredChoices(capabilities_));
    // With nothing trimmed, the settings and revision_ stay as they are, and readers see no
    // change.
    if (issues.empty()) return;
    for (const GraphicsSettingsIssue& issue : issues) {
        // Under the variables that asked for the setting.
        std::string source = "TAVRO graphics override";
        const std::string setting = SettingOfPath(issue.Path);
        for (const GraphicsOverrideAsk& ask : overrideAsks_) {
            // A setting can be asked for by several variables, and each one found is appended.
            // With no match, the source stays the plain "TAVRO graphics override".
            if (std::find(ask.Settings.begin(), ask.Settings.end(), setting) != ask.Settings.end()) {
                source += " " + ask.Variable;
            }
        }
        // Logged one issue at a time, because each has its own list of variables in the source
        // text.
        LogGraphicsSettingsIssues(source, {issue});
    }
    // Unlike the MSAA correction, this one is not persisted here: it becomes current and
    // confirmed, and no store follows.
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
        // Publishing 1920x1080 again at the same scale keeps the scene extent. A change to
        // 2560x1440, or to another scale, drops it until PublishSceneExtent is called again.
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

void GraphicsSettingsRuntime::PublishFieldOfViewNote(std::string note) {
    const std::lock_guard lock(mutex_);
    fieldOfViewNote_ = std::move(note);
}

std::string GraphicsSettingsRuntime::FieldOfViewNote() const {
    const std::lock_guard lock(mutex_);
    return fieldOfViewNote_;
}

void GraphicsSettingsRuntime::PublishAmbientOcclusionReach(std::string note) {
    const std::lock_guard lock(mutex_);
    ambientOcclusionReach_ = std::move(note);
}

std::string GraphicsSettingsRuntime::AmbientOcclusionReach() const {
    const std::uint64_t now = NowMs();
    const std::lock_guard lock(mutex_);
    // Reading the note also records when it was read, which is what AmbientOcclusionReachShown
    // goes by. A caller that reads it without showing it would make it count as shown.
    ambientOcclusionReachReadMs_ = now;
    return ambientOcclusionReach_;
}

bool GraphicsSettingsRuntime::AmbientOcclusionReachShown() const {
    // Longer than the frames of a page drawn at a few frames a second.
    constexpr std::uint64_t kShownMs = 1000;
    const std::uint64_t now = NowMs();
    const std::lock_guard lock(mutex_);
    // False until the note has been read once. After a read at 5000 ms the answer is true up to
    // and including 6000 ms, and false from 6001 ms.
    return ambientOcclusionReachReadMs_ && now - *ambientOcclusionReachReadMs_ <= kShownMs;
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
    // revision_ is not raised, so a change in lighting alone cannot be noticed by comparing
    // revisions. SnapshotForRendering picks the lighting up on its next call.
    sceneEnvironment_ = environment;
}

bool GraphicsSettingsRuntime::NativePresentationOverrideActive() const {
    const std::lock_guard lock(mutex_);
    return nativePresentationOverride_;
}

void GraphicsSettingsRuntime::ToggleNativePresentationOverride() {
    const std::lock_guard lock(mutex_);
    nativePresentationOverride_ = !nativePresentationOverride_;
    // The stored settings do not change, but SnapshotForRendering now returns different ones, so
    // the revision has to move as well.
    ++revision_;
    SPDLOG_INFO("F2 native presentation override: {}", nativePresentationOverride_ ? "on" : "off");
}

}  // namespace Fast::Tavro
