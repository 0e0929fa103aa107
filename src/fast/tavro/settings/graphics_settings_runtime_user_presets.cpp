/*
 * Lists, saves, loads and deletes the player's named presets. Saving and deleting change the
 * library in memory first; PersistUserPresetsLocked then stores it, or puts the earlier copy back
 * when storing fails. Loading leaves the library alone and applies the preset's settings as a
 * change to the current ones. userPresetRevision_ rises with each change to the library and,
 * together with revision_, tells when the cached name of the active preset is out of date.
 */
#include <spdlog/spdlog.h>

#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "fast/tavro/settings/graphics_settings_runtime.h"

namespace Fast::Tavro {
namespace {

std::string QuotedName(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string NoSuchPreset(std::string_view name) { return "No user preset is named " + QuotedName(name); }

}  // namespace

std::vector<std::string> GraphicsSettingsRuntime::UserPresetNames() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(userPresets_.presets.size());
    for (const UserGraphicsPreset& preset : userPresets_.presets) names.push_back(preset.name);
    return names;
}

bool GraphicsSettingsRuntime::HasUserPreset(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    return userPresets_.Find(name) != nullptr;
}

std::string GraphicsSettingsRuntime::ActiveUserPreset() const {
    const std::lock_guard lock(mutex_);
    ActiveUserPresetCache& cache = activeUserPresetCache_;
    // The match is made again once either the settings or the library has a new revision. Code
    // that changes one of them without raising its counter would leave an old name here.
    if (cache.settingsRevision != revision_ || cache.presetRevision != userPresetRevision_) {
        const UserGraphicsPreset* match = userPresets_.Match(service_.Current());
        // No match is cached too, as an empty name, so it is not searched for again until a
        // revision changes.
        cache = {revision_, userPresetRevision_, match != nullptr ? match->name : std::string()};
    }
    return cache.name;
}

std::string GraphicsSettingsRuntime::UserPresetsReadOnlyReason() const {
    const std::lock_guard lock(mutex_);
    return userPresets_.readOnlyReason;
}

UserPresetResult GraphicsSettingsRuntime::SaveUserPreset(std::string_view name) {
    const std::lock_guard lock(mutex_);
    // Checked before anything changes, so a read-only library stays as it was. Loading has no such
    // check, since it does not write to the library.
    if (!userPresets_.readOnlyReason.empty()) return {false, userPresets_.readOnlyReason};
    const GraphicsPresetNameError error = GraphicsPresetLibrary::ValidateName(name);
    if (error != GraphicsPresetNameError::None) return {false, GraphicsPresetLibrary::DescribeNameError(error)};
    // The copy to return to if storing fails, so it has to be taken before Save.
    GraphicsPresetLibrary previous = userPresets_;
    // Asked before Save, after which the name would be found in either case.
    const bool replacing = userPresets_.Find(name) != nullptr;
    userPresets_.Save(name, service_.Current());
    ++userPresetRevision_;
    // Quotes the normalized name, which may differ from what the caller passed.
    const std::string message = std::string(replacing ? "Replaced preset " : "Saved preset ") +
                                QuotedName(GraphicsPresetLibrary::NormalizeName(name));
    return PersistUserPresetsLocked(std::move(previous), message);
}

UserPresetResult GraphicsSettingsRuntime::LoadUserPreset(std::string_view name) {
    const std::lock_guard lock(mutex_);
    const UserGraphicsPreset* preset = userPresets_.Find(name);
    if (preset == nullptr) return {false, NoSuchPreset(name)};
    const std::string storedName = preset->name;
    // The window, output and other host-owned settings come from the current settings, so loading
    // a preset does not change them.
    GraphicsSettings settings = GraphicsSettingsService::KeepHostOwnedSettings(preset->settings, service_.Current());
    // Marked Custom, because the values come from the player's preset and not from a built-in one.
    settings.Preset = GraphicsPreset::Custom;
    const GraphicsSettingsValidation validation = ApplyLocked(std::move(settings), capabilities_, true);
    UserPresetResult result;
    result.Ok = validation.Accepted();
    result.Message = std::string(result.Ok ? "Loaded preset " : "Rejected preset ") + QuotedName(storedName);
    // Issues are listed for an accepted preset as well: a corrected value gives "Loaded preset"
    // with the name, then one line for each issue with its path and message.
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        result.Message += "\n" + issue.Path + ": " + issue.Message;
    }
    return result;
}

UserPresetResult GraphicsSettingsRuntime::DeleteUserPreset(std::string_view name) {
    const std::lock_guard lock(mutex_);
    if (!userPresets_.readOnlyReason.empty()) return {false, userPresets_.readOnlyReason};
    const UserGraphicsPreset* preset = userPresets_.Find(name);
    if (preset == nullptr) return {false, NoSuchPreset(name)};
    // Copied before Remove, because the pointer leads into the library and cannot be relied on
    // once the entry is gone.
    const std::string storedName = preset->name;
    GraphicsPresetLibrary previous = userPresets_;
    userPresets_.Remove(name);
    ++userPresetRevision_;
    return PersistUserPresetsLocked(std::move(previous), "Deleted preset " + QuotedName(storedName));
}

UserPresetResult GraphicsSettingsRuntime::PersistUserPresetsLocked(GraphicsPresetLibrary previous,
                                                                   const std::string& message) {
    // Counts as success although nothing is stored: the changed library stays in memory, and the
    // message says it lasts for this session.
    if (environmentOverridesActive_ || persistencePort_ == nullptr) {
        return {true, message + " for this session only (settings are not being saved)."};
    }
    std::string error;
    try {
        // A false result and a standard exception end the same way, in the restore below; they
        // differ in the error text.
        if (persistencePort_->StoreGraphicsPresets(userPresets_.Serialize())) return {true, message + "."};
        error = "the configuration file could not be written";
    } catch (const std::exception& thrown) {
        error = thrown.what();
    }
    SPDLOG_ERROR("Unable to persist TAVRO graphics presets: {}", error);
    userPresets_ = std::move(previous);
    // Raised again, not set back: 7 before the change, 8 with it and 9 after the restore, so the
    // active preset is matched afresh.
    ++userPresetRevision_;
    return {false, "Not saved: " + error + ". The presets are unchanged."};
}

}  // namespace Fast::Tavro
