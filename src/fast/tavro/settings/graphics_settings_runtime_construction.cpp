#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "fast/tavro/settings/graphics_settings_document.h"
#include "fast/tavro/settings/graphics_settings_issue_log.h"
#include "fast/tavro/settings/graphics_settings_runtime.h"
#include "fast/tavro/settings/host_notice.h"
#include "platform/standard_error_echo.h"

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

constexpr const char* kGraphicsBackupKey = "GraphicsBackup";
constexpr const char* kGraphicsAsWrittenKey = "GraphicsAsWritten";

std::string Sentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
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

// The window's word on a block whose values were replaced: how many, the first few keys, and that the
// log names each; one replaced value is said as its line is.
std::string ReplacedValuesNotice(const std::string& source, const std::vector<GraphicsSettingsIssue>& issues,
                                 const nlohmann::json* block) {
    constexpr std::size_t kKeysNamed = 3;
    std::vector<const GraphicsSettingsIssue*> replaced;
    for (const GraphicsSettingsIssue& issue : issues) {
        if (!issue.Corrected || (block != nullptr && GraphicsSettingsIssueLeftOut(issue, *block))) continue;
        // A short block without its version is read as the oldest, and a migration (the current grass taken
        // as the saved preset, the title's grass rules over an older block's) fills in what an older block
        // lacks: nothing written was replaced.
        if (issue.Path == "Graphics.SchemaVersion" && block != nullptr && block->is_object() &&
            !block->contains("SchemaVersion")) {
            continue;
        }
        if (issue.Migration) continue;
        // The normalisation's general line stands before the values it names.
        if (issue.Path == "Graphics" && issue.Message != "graphics settings block is not an object") continue;
        replaced.push_back(&issue);
    }
    if (replaced.empty()) return {};
    if (replaced.size() == 1) return source + " " + replaced.front()->Path + ": " + replaced.front()->Message;
    std::string keys;
    for (std::size_t i = 0; i < replaced.size() && i < kKeysNamed; ++i) {
        keys += (i == 0 ? "" : ", ") + replaced[i]->Path;
    }
    if (replaced.size() > kKeysNamed) keys += " and " + std::to_string(replaced.size() - kKeysNamed) + " more";
    return source + ": " + std::to_string(replaced.size()) + " values replaced (" + keys +
           "); the log names each with what was there";
}

}  // namespace

GraphicsSettingsRuntime& GraphicsSettingsRuntime::Instance() {
    static GraphicsSettingsRuntime runtime(ProcessEnvironmentLookup(), SteadyMilliseconds,
                                           GraphicsSettingsPersistencePortSlot::Process());
    return runtime;
}

GraphicsSettingsRuntime::GraphicsSettingsRuntime(const GraphicsEnvironmentLookup& environment,
                                                 GraphicsMillisecondClock clock,
                                                 const GraphicsSettingsPersistencePortSlot& portSlot)
    : clock_(std::move(clock)),
      service_(GraphicsSettings{}),
      presentation_(kPresentationConfirmationTimeoutMs) {
    // No other thread can reach the object yet: nothing here takes the mutex.
    GraphicsSettings candidate;
    bool adopt = false;
    bool rewrite = false;
    persistencePort_ = portSlot.Installed();
    std::string storedBlock;

    for (const char* name : kGraphicsSettingsOverrideVariables) {
        if (environment(name)) {
            environmentOverridesActive_ = true;
            SPDLOG_INFO("TAVRO graphics: {} is set; settings are kept for this session only", name);
            break;
        }
    }
    if (persistencePort_ != nullptr) {
        LoadConfigurationLocked(candidate, adopt, rewrite, storedBlock);
    }
    // Without loaded settings the overrides start from the defaults at the launch window's size: they
    // replace only the values they name.
    if (!adopt) candidate = GraphicsSettingsService::PresetForCurrent(GraphicsPreset::Custom, service_.Current());

    overrideAsks_ = GraphicsOverrideAsks(environment, candidate);
    if (ApplyGraphicsSettingsOverrides(candidate, environment)) {
        candidate.Preset = GraphicsPreset::Custom;
        adopt = true;
        overrideModesUnchecked_ = true;
    }

    // Without an adopted candidate the defaults are current, at the size the window already has: safe,
    // and said so all the same.
    std::optional<std::string> safeReason;
    bool presentationReset = false;
    const std::optional<std::string> reason = environment("CORVANE_SAFE_PRESENTATION");
    if (reason && !reason->empty()) {
        if (adopt) {
            const nlohmann::json before = SerializeGraphicsSettings(candidate);
            ResetToSafePresentation(candidate);
            presentationReset = before != SerializeGraphicsSettings(candidate);
            // Nothing to reset is said below, in the window too.
            if (presentationReset) {
                SPDLOG_WARN(
                    "TAVRO graphics: {}; display, resolution, anti-aliasing and upscaler settings were "
                    "reset to their defaults",
                    *reason);
            }
            rewrite = rewrite || presentationReset;
        }
        const std::string line = "CORVANE_SAFE_PRESENTATION reason=\"" + *reason + "\"\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        safeReason = reason;
    }
    if (adopt) service_ = GraphicsSettingsService(std::move(candidate));
    if (rewrite && !environmentOverridesActive_) {
        if (safeReason && presentationReset && !storedBlock.empty()) {
            ResetStoredPresentationLocked(*safeReason, storedBlock);
        } else {
            PersistCurrentLocked();
        }
    }
    // A start after another early end finds the values of the earlier reset: it ran all the same.
    if (safeReason && !presentationReset) SayPresentationAlreadySafeLocked(*safeReason);
}

void GraphicsSettingsRuntime::SayPresentationAlreadySafeLocked(const std::string& reason) {
    std::string notice = Sentence(reason) + "; display, resolution, anti-aliasing and upscaler settings ";
    if (graphicsBackupHeld_) {
        notice += "are still at the safe values of an earlier reset, and \"GraphicsBackup\" in " +
                  persistencePort_->Location() + " still holds your settings from before it";
    } else {
        notice += "were at their safe values already, so nothing was reset";
    }
    tavro_platform::EchoToStandardError(notice);
    PostHostNotice(notice, true);
}

void GraphicsSettingsRuntime::ResetStoredPresentationLocked(const std::string& reason,
                                                            const std::string& storedBlock) {
    // Kept as an Authentic reset keeps the block it replaces; a backup still owed is that same block.
    // One from an earlier reset holds what the player had before it, and stays.
    storedBlockAsRead_.clear();
    if (graphicsBackup_.empty() && !graphicsBackupHeld_) {
        graphicsBackup_ = storedBlock;
        graphicsBackupKey_ = kGraphicsBackupKey;
    }
    const bool earlierBackup = graphicsBackupHeld_;
    // The notice below says where the settings are; a block kept under the second key is said by its note.
    if (graphicsBackupKey_ == kGraphicsBackupKey) graphicsBackupNote_.clear();
    const bool stored = PersistCurrentLocked();
    const std::string location = persistencePort_->Location();
    std::string notice =
        Sentence(reason) + ", so display, resolution, anti-aliasing and upscaler settings were reset to safe values";
    if (!stored) {
        notice += " for this run only: they could not be saved, and " + location + " still holds your settings";
    } else if (earlierBackup) {
        notice += "; \"GraphicsBackup\" in " + location + " still holds your settings from before an earlier reset";
    } else {
        notice += "; your previous settings are kept under \"GraphicsBackup\" in " + location;
    }
    tavro_platform::EchoToStandardError(notice);
    PostHostNotice(notice, true);
}

void GraphicsSettingsRuntime::LoadConfigurationLocked(GraphicsSettings& candidate, bool& adopt, bool& rewrite,
                                                      std::string& storedBlock) {
    try {
        nlohmann::json root;
        if (!persistencePort_->LoadRoot(root)) return;
        // The window is already open at the size the launcher wrote: the settings start there, so that
        // a configuration without settings of its own keeps that size and the launcher's keys, read as
        // the older layout, change nothing there is to migrate.
        service_ = GraphicsSettingsService(WithLaunchWindow(root, service_.Current()));
        // Under an override the window size is all that is taken: nothing is loaded, so nothing stored
        // for this configuration is replaced by settings of this session.
        if (environmentOverridesActive_) return;
        const GraphicsSettingsLoadResult loaded = LoadGraphicsSettingsConfig(root, service_.Current());
        const bool hasBlock = root.is_object() && root.contains("Graphics");
        // The player edits the file by hand: what was replaced is said where a start is watched, naming it.
        const std::string source = "TAVRO graphics config \"" + persistencePort_->Location() + "\"";
        const nlohmann::json* written = hasBlock ? &root["Graphics"] : nullptr;
        LogGraphicsSettingsIssues(source, loaded.Issues, written, true);
        if (const std::string notice = ReplacedValuesNotice(source, loaded.Issues, written); !notice.empty()) {
            PostHostNotice(notice, true);
        }
        // A block one of whose values the reader replaced, or left unread, is kept before anything replaces
        // it; filling in what a partial block leaves out replaces nothing the player wrote. A backup the
        // player has not taken back is never written over: the block then goes under a second key, which
        // holds the latest such block.
        if (hasBlock) {
            const nlohmann::json& block = root["Graphics"];
            storedBlock = block.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            storedBlockAsRead_ = storedBlock;
            graphicsBackupHeld_ = root.contains("GraphicsBackup");
            const bool replaces = std::any_of(loaded.Issues.begin(), loaded.Issues.end(), [&block](const auto& issue) {
                return !GraphicsSettingsIssueLeftOut(issue, block);
            });
            if (replaces) KeepStoredBlockLocked();
        }
        // A block of a newer schema is neither adopted nor rewritten.
        if (loaded.Loaded && !loaded.PreservedNewerSchema) {
            candidate = loaded.Settings;
            adopt = true;
            storedMsaaUnchecked_ = true;
            rewrite = loaded.Changed;
        }
        if (root.is_object() && root.contains("GraphicsPresets")) {
            std::vector<std::string> warnings;
            userPresets_ = GraphicsPresetLibrary::Deserialize(root["GraphicsPresets"], &warnings);
            for (const std::string& warning : warnings) SPDLOG_WARN("TAVRO graphics presets: {}", warning);
        }
    } catch (const std::exception& error) {
        SPDLOG_ERROR("Unable to load TAVRO graphics settings: {}", error.what());
    }
}

void GraphicsSettingsRuntime::KeepStoredBlockLocked() {
    if (storedBlockAsRead_.empty()) return;
    const std::string source = "TAVRO graphics config \"" + persistencePort_->Location() + "\"";
    graphicsBackup_ = std::exchange(storedBlockAsRead_, {});
    if (graphicsBackupHeld_) {
        graphicsBackupKey_ = kGraphicsAsWrittenKey;
        graphicsBackupNote_ = source +
                              ": the \"Graphics\" block as it was read is kept under \"GraphicsAsWritten\": "
                              "\"GraphicsBackup\" still holds the one from before an earlier reset";
        graphicsBackupNoteInWindow_ = true;
    } else {
        graphicsBackupKey_ = kGraphicsBackupKey;
        graphicsBackupNote_ = source + ": the \"Graphics\" block as it was read is kept under \"GraphicsBackup\"";
    }
}

std::uint64_t GraphicsSettingsRuntime::NowMs() const {
    return clock_();
}

}  // namespace Fast::Tavro
